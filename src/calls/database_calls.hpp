#pragma once
// The calls on a database as a whole.

#include <string>
#include <string_view>

#include "calls/call_context.hpp"
#include "calls/transport_text.hpp"

namespace vault_calls {

// A new, empty database under a fresh salt, replacing any file at the name.
// false when creating the directories or writing raised a standard exception.
bool create_db(const CallContext& context, std::string_view name, std::string_view passphrase);

// Whether anything, file or directory, exists at the name.
bool database_exists(const CallContext& context, std::string_view name);

// Whether the passphrase opens the file to a valid JSON text.
bool check_key(const CallContext& context, std::string_view name, std::string_view passphrase);

// The base64 text of the file's salt; "" for a missing file.
TransportText fetch_salt(const CallContext& context, std::string_view name);

}  // namespace vault_calls
