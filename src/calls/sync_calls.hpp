#pragma once
// The sync calls: the sealed database handed out as base64 texts, a local
// database made from such texts, and a remote copy merged into the local one.

#include <string>
#include <string_view>

#include "calls/call_context.hpp"
#include "calls/transport_text.hpp"

namespace vault_calls {

// The base64 text of the file's sealed body (nonce and ciphertext). Throws
// FileError (ENOENT) for a missing file, InvalidSealedData for a short one.
TransportText fetch_encrypted(const CallContext& context, std::string_view name);

// Writes magic, salt and sealed body as the file of name; opens nothing. Both
// texts are decoded and checked before anything is written: InvalidSalt when
// the salt is not exactly 16 bytes.
bool create_db_from_remote(const CallContext& context, std::string_view name,
                           TransportTextView salt_text, TransportTextView content_text);

// Merges the remote copy into the local database and rewrites the local file
// under the remote key and salt. Answers the passphrase_conflict text, without
// opening the local file, when the remote copy does not load.
std::string merge_db(const CallContext& context, std::string_view name,
                     std::string_view passphrase, std::string_view remote_passphrase,
                     TransportTextView salt_text, TransportTextView content_text);

}  // namespace vault_calls
