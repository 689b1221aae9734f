#include "calls/password_calls.hpp"

#include "calls/script_text.hpp"
#include "storage/password_generator.hpp"

namespace vault_calls {

std::string generate_password(std::uint32_t size, std::string_view population) {
  return up_to_nul(vault_storage::random_password(size, population));
}

}  // namespace vault_calls
