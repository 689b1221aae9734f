#pragma once
// A remote copy as the sync texts carry it: a base64 salt and a base64 sealed
// body (nonce, then ciphertext).

#include <string>
#include <string_view>

#include "storage/sealed_file.hpp"

namespace vault_calls {

struct RemoteCopy {
  std::string body;
  std::string salt;
};

// Both texts decoded and checked, the content first, so that when both are bad
// the content's fault is reported: Base64DecodeError, InvalidSealedData, or
// InvalidSalt when the salt is not exactly 16 bytes.
RemoteCopy decode_remote(std::string_view salt_text, std::string_view content_text);

// The copy laid out as a sealed file's bytes (magic, salt, body), with room
// behind for a parser's read-ahead, so that it opens as a file's bytes do.
vault_storage::SealedFileBytes file_bytes_of(RemoteCopy copy);

}  // namespace vault_calls
