/*
 * Creates, finds and checks whole database files and reads their salts, going to the file anew in
 * each call and keeping no state between calls.
 */
#include "bridge/core/database_calls.hpp"

#include <exception>

#include "data/model.hpp"
#include "data/persistence.hpp"
#include "json/reader.hpp"
#include "storage/base64.hpp"

namespace vault_bridge {

bool create_db(const CallContext& context, std::string_view name, std::string_view passphrase) {
  const vault_storage::SealedFile file = context.file_of(name);
  const vault_storage::DerivedKey key = context.derive(passphrase, vault_storage::random_salt());
  vault_data::Database database(*context.clock);
  // Only the save is guarded. A failure while resolving the name or deriving the key happens
  // earlier and reaches the caller as an exception, not as false.
  try {
    // The writer creates the missing directories before it writes.
    vault_data::save(database, file, key, *context.clock);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool database_exists(const CallContext& context, std::string_view name) {
  return context.storage.exists(name);
}

bool check_key(const CallContext& context, std::string_view name, std::string_view passphrase) {
  const auto opened = vault_storage::open_with_passphrase(context.file_of(name), passphrase,
                                                          context.derive);
  // A passphrase that does not fit leaves an empty plaintext, which is not a JSON text, so it
  // needs no test of its own.
  return vault_json::is_valid(opened.plaintext.view());
}

std::string fetch_salt(const CallContext& context, std::string_view name) {
  return vault_base_64::encode(context.file_of(name).read_salt());
}

}  // namespace vault_bridge
