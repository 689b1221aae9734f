#include "calls/call_result.hpp"

#include "json/writer.hpp"

namespace vault_calls {

std::string success_result(vault_json::Value data) {
  return vault_json::to_text(vault_json::Value::Object{{"data", std::move(data)}, {"status", "success"}});
}

std::string failure_result(const std::string& type, const std::string& message) {
  return vault_json::to_text(
      vault_json::Value::Object{{"error", message}, {"status", "error"}, {"type", type}});
}

}  // namespace vault_calls
