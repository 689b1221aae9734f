#include "calls/raw_data_calls.hpp"

#include "calls/script_text.hpp"
#include "storage/raw_data.hpp"

namespace vault_calls {

bool write_data(const CallContext& context, std::string_view name, std::string_view passphrase,
                std::string_view data) {
  const std::filesystem::path path = context.storage.path_of(name);
  context.keep_storage_private();
  vault_storage::write_data(path, passphrase, data, *context.files, *context.derivation);
  return true;
}

std::string read_data(const CallContext& context, std::string_view name,
                      std::string_view passphrase) {
  return up_to_nul(vault_storage::read_data(context.storage.path_of(name), passphrase,
                                            *context.files, *context.derivation)
                       .view());
}

}  // namespace vault_calls
