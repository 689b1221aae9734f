#include "calls/remote_copy.hpp"

#include <cstring>
#include <string_view>
#include <utility>

#include "storage/base64.hpp"
#include "storage/sealed_file.hpp"
#include "storage/key_derivation.hpp"
#include "storage/sealing.hpp"

namespace vault_calls {

RemoteCopy decode_remote(std::string_view salt_text, std::string_view content_text) {
  std::string body = vault_base_64::decode(content_text);
  vault_storage::check_sealed_body(body);
  std::string salt = vault_base_64::decode(salt_text);
  // A salt of another length would make a file that the fixed offsets misread.
  if (salt.size() != vault_storage::salt_size) {
    throw vault_storage::InvalidSalt("salt must decode to 16 bytes");
  }
  return {std::move(body), std::move(salt)};
}

vault_storage::SealedFileBytes file_bytes_of(RemoteCopy copy) {
  const std::size_t size = vault_storage::body_offset + copy.body.size();
  vault_storage::ReadBuffer bytes;
  bytes.reserve(size + vault_storage::plaintext_spare_capacity);
  bytes.resize_unfilled(size);
  char* into = bytes.data();
  for (const std::string_view part : {vault_storage::file_magic, std::string_view(copy.salt),
                                      std::string_view(copy.body)}) {
    std::memcpy(into, part.data(), part.size());
    into += part.size();
  }
  bytes.zero_behind(vault_storage::plaintext_spare_capacity);
  return vault_storage::SealedFileBytes(std::move(bytes));
}

}  // namespace vault_calls
