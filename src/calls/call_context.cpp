#include "calls/call_context.hpp"

#include "storage/posix_file_system.hpp"

namespace vault_calls {

CallContext CallContext::for_current_user() {
  return CallContext{StorageLocation::for_current_user(), &vault_storage::posix_file_system(),
                     &vault_storage::argon2id_derivation(), &vault_data::system_clock()};
}

}  // namespace vault_calls
