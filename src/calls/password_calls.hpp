#pragma once
// Password generation.

#include <cstdint>
#include <string>
#include <string_view>

namespace vault_calls {

// size bytes drawn from population, up to the first NUL drawn.
std::string generate_password(std::uint32_t size, std::string_view population);

}  // namespace vault_calls
