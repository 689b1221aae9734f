#pragma once
// The raw data files: any text sealed under a name and a passphrase.

#include <string>
#include <string_view>

#include "calls/call_context.hpp"

namespace vault_calls {

// Seals data under the passphrase and a new salt; true when nothing was thrown.
bool write_data(const CallContext& context, std::string_view name, std::string_view passphrase,
                std::string_view data);

// The stored data up to its first NUL; "" for a missing file or a wrong passphrase.
std::string read_data(const CallContext& context, std::string_view name,
                      std::string_view passphrase);

}  // namespace vault_calls
