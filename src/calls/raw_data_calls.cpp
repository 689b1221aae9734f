#include "calls/raw_data_calls.hpp"

#include "calls/database_file.hpp"
#include "calls/script_text.hpp"
#include "storage/raw_data.hpp"

namespace vault_calls {

bool write_data(const CallContext& context, std::string_view name, std::string_view passphrase,
                std::string_view data) {
  const vault_storage::SealedFile file = file_to_save(context, name);
  // Every write starts from a new salt, derived before the lock: others wait
  // on the lock only for the write.
  const vault_storage::DerivedKey key = context.derive_new(passphrase);
  file.lock_for_change().seal_and_write(data, key);
  return true;
}

std::string read_data(const CallContext& context, std::string_view name,
                      std::string_view passphrase) {
  return up_to_nul(vault_storage::read_data(context.file_of(name), passphrase, *context.derivation).view());
}

}  // namespace vault_calls
