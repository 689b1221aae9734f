/*
 * Builds the result texts, going through a JSON value except for entries, which are written
 * straight into the string.
 */
#include "calls/call_result.hpp"

#include "data/document_writer.hpp"
#include "json/writer.hpp"

namespace vault_calls {

std::string success_result(vault_json::Value data) {
  return vault_json::to_text(vault_json::Value::Object{{"data", std::move(data)}, {"status", "success"}});
}

std::string entry_result(const vault_data::Entry& entry) {
  // Handed to the binding, which wipes the result once the script has it.
  std::string text = "{\"data\": ";
  // The closing text is 22 characters, so 24 covers it. Reserving first avoids regrowth, which
  // would leave freed copies of the secrets, as long as the entry fits its computed size.
  text.reserve(text.size() + vault_data::plain_text_size(entry) + 24);
  vault_data::write_entry(entry, text);
  text += ", \"status\": \"success\"}";
  return text;
}

std::string failure_result(const std::string& type, const std::string& message) {
  return vault_json::to_text(
      vault_json::Value::Object{{"error", message}, {"status", "error"}, {"type", type}});
}

}  // namespace vault_calls
