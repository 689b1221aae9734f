#pragma once
// The CallResult text of the entry calls: {"data": ..., "status": "success"}
// or the flat {"error": message, "status": "error", "type": code}.

#include <string>

#include "data/model.hpp"
#include "json/value.hpp"

namespace vault_calls {

std::string success_result(vault_json::Value data);

// The success text whose data is an entry, written without a JSON value copy
// of the entry's secrets.
std::string entry_result(const vault_data::Entry& entry);
std::string failure_result(const std::string& type, const std::string& message);

}  // namespace vault_calls
