/*
 * Hands password generation and raw data to the storage functions, resolving names through the
 * context's storage location, and cuts returned text at its first NUL while data to be written is
 * passed on whole.
 */
#include "bridge/core/data_calls.hpp"

#include "storage/password_generator.hpp"
#include "storage/raw_data.hpp"

namespace vault_bridge {
namespace {

// Script strings end at a NUL byte where these two results are handed back.
std::string up_to_nul(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

}  // namespace

std::string generate_password(std::uint32_t size, std::string_view population) {
  // If population contains a NUL, the result can be shorter than size: the draw a, b, NUL, c gives
  // "ab".
  return up_to_nul(vault_storage::random_password(size, population));
}

bool write_data(const CallContext& context, std::string_view name, std::string_view passphrase,
                std::string_view data) {
  vault_storage::write_data(context.storage.path_of(name), passphrase, data, *context.files,
                            context.derive);
  return true;
}

std::string read_data(const CallContext& context, std::string_view name,
                      std::string_view passphrase) {
  return up_to_nul(
      vault_storage::read_data(context.storage.path_of(name), passphrase, context.derive).view());
}

}  // namespace vault_bridge
