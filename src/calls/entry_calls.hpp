#pragma once
// The calls that list, read, add and edit the entries of one database. Each
// answers with a CallResult text.

#include <string>
#include <string_view>

#include "calls/call_context.hpp"

namespace vault_calls {

// The entry names; "invalid" when the database does not open, the text null
// when its document does not load.
std::string fetch_entries(const CallContext& context, std::string_view name,
                          std::string_view passphrase);

// One entry; "db_error" or "entry_does_not_exist".
std::string fetch_entry(const CallContext& context, std::string_view name,
                        std::string_view passphrase, std::string_view entry_name);

// Adds the entry the entry data describes and echoes its "entry_name";
// "db_error", "invalid_data" or "entry_already_exists".
std::string create_entry(const CallContext& context, std::string_view name,
                         std::string_view passphrase, std::string_view entry_data);

// Replaces the entry the entry data names; "db_error", "invalid_data" or
// "entry_does_not_exist".
std::string edit_entry(const CallContext& context, std::string_view name,
                       std::string_view passphrase, std::string_view entry_data);

}  // namespace vault_calls
