#pragma once
// Password generation and the raw data files.

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/core/call_context.hpp"

namespace vault_bridge {

// size bytes drawn from population, up to the first NUL drawn.
std::string generate_password(std::uint32_t size, std::string_view population);

// Seals data under the passphrase and a new salt; true when nothing was thrown.
bool write_data(const CallContext& context, std::string_view name, std::string_view passphrase,
                std::string_view data);

// The stored data up to its first NUL; "" for a missing file or a wrong passphrase.
std::string read_data(const CallContext& context, std::string_view name,
                      std::string_view passphrase);

}  // namespace vault_bridge
