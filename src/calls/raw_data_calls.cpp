#include "calls/raw_data_calls.hpp"

#include "calls/database_file.hpp"
#include "calls/script_text.hpp"
#include "storage/raw_data.hpp"

namespace vault_calls {

bool write_data(const CallContext& context, std::string_view name, std::string_view passphrase,
                std::string_view data) {
  const vault_storage::SealedFile file = context.file_of(name);
  const vault_storage::DerivedKey key = vault_storage::new_data_key(passphrase, *context.derivation);
  // The key is derived first: others wait on the lock only for the write.
  const vault_storage::FileLock lock = prepare_replacing(context, file);
  vault_storage::write_data(file.path(), data, key, *context.files);
  return true;
}

std::string read_data(const CallContext& context, std::string_view name,
                      std::string_view passphrase) {
  return up_to_nul(vault_storage::read_data(context.storage.path_of(name), passphrase,
                                            *context.files, *context.derivation)
                       .view());
}

}  // namespace vault_calls
