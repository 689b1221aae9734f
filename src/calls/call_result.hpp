#pragma once
// The CallResult text of the entry calls: {"data": ..., "status": "success"}
// or the flat {"error": message, "status": "error", "type": code}.

#include <string>

#include "json/value.hpp"

namespace vault_calls {

std::string success_result(vault_json::Value data);
std::string failure_result(const std::string& type, const std::string& message);

}  // namespace vault_calls
