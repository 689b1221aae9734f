/*
 * Converts entries and log records between the model and JSON. Reading fills a view from the
 * parsed element and then turns it into a model object. Writing either builds a JSON value or, for
 * an entry, appends the text directly to a buffer reserved beforehand.
 */
#include "data/document.hpp"

#include "data/document_writer.hpp"
#include "data/errors.hpp"
#include "data/record_view.hpp"

namespace vault_data {

namespace {

using vault_json::Element;
using vault_json::Value;

// Fixed bytes around the strings of each part, timestamps at their longest.
constexpr std::size_t timestamp_size = 22;
constexpr std::size_t entry_overhead = 40 + timestamp_size;
// Two quotes around the name, two around the value, and the separators ": " and ", " of two bytes
// each; the first property leaves the comma's two unused.
constexpr std::size_t property_overhead = 8;

}  // namespace

// An entry named "a" with the property "k" set to "v" counts 62 + 1 + 8 + 1 + 1 = 73. The result
// only sizes a reservation: escapes lengthen the text, and the string then grows.
std::size_t plain_text_size(const Entry& entry) {
  std::size_t size = entry_overhead + entry.name.size();
  for (const auto& [property, value] : entry.properties) {
    size += property_overhead + property.size() + value.size();
  }
  return size;
}

// The member names must stay the same as those in write_entry, which produces the text of this
// value on its own.
Value entry_to_json(const Entry& entry) {
  Value::Object properties;
  for (const auto& [property, value] : entry.properties) {
    properties.emplace(std::string(property), std::string(value));
  }
  return Value::Object{
      {"edited", timestamp_to_text(entry.edited)},
      {"name", std::string(entry.name)},
      {"properties", std::move(properties)},
  };
}

vault_storage::SecretString entry_to_text(const Entry& entry) {
  vault_storage::SecretString text;
  text.reserve(plain_text_size(entry));
  write_entry(entry, text);
  return text;
}

Entry entry_from_json(Element element) {
  EntryView view;
  read_entry(element, view);
  return owned_entry(view);
}

Value log_record_to_json(const LogRecord& record) {
  return Value::Object{
      {"action", std::string(action_to_text(record.action))},
      {"entry", entry_to_json(record.entry)},
      {"entry_name", std::string(record.entry_name)},
      {"id", record.id},
      {"parent_id", record.parent_id},
      {"t", timestamp_to_text(record.t)},
  };
}

LogAction log_action_from_json(Element element) {
  // A record of an unknown kind is refused rather than kept, so that nothing
  // but the three known actions is ever written back.
  const std::optional<LogAction> action =
      action_from_text(vault_json::string_member(element, "action"));
  // The match is exact, so "add" in lower case is refused as well.
  if (!action) throw DatabaseLoadError();
  return *action;
}

LogRecord log_record_from_json(Element element) {
  LogRecordView view;
  read_log_record(element, view);
  return owned_log_record(view);
}

}  // namespace vault_data
