#include "calls/password_calls.hpp"

#include "calls/script_text.hpp"
#include "storage/password_generator.hpp"

namespace vault_calls {

std::string generate_password(std::uint32_t size, std::string_view population) {
  // The result is the binding's to wipe; the whole draw is wiped here.
  return up_to_nul(vault_storage::random_password(size, population).view());
}

}  // namespace vault_calls
