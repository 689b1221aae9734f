#include "calls/database_calls.hpp"

#include <exception>

#include "calls/database_file.hpp"
#include "data/persistence.hpp"
#include "storage/base64.hpp"
#include "storage/lock_wait.hpp"

namespace vault_calls {

bool create_db(const CallContext& context, std::string_view name, std::string_view passphrase) {
  const vault_storage::SealedFile file = file_to_save(context, name);
  const vault_storage::DerivedKey key = context.derive_new(passphrase);
  try {
    // The save creates the missing directories before it writes.
    vault_storage::LockedSealedFile locked = file.lock_for_change();
    vault_data::save_empty(locked, key);
  } catch (const vault_storage::FileBusy&) {
    throw;  // a wait that gave up is an error, never an answer
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool database_exists(const CallContext& context, std::string_view name) {
  return context.files->status(context.storage.path_of(name)).kind != vault_storage::FileKind::missing;
}

bool check_key(const CallContext& context, std::string_view name, std::string_view passphrase) {
  return OpenedDatabase::open(context, name, passphrase, Access::read).opens();
}

TransportText fetch_salt(const CallContext& context, std::string_view name) {
  return TransportText(vault_base_64::encode(context.file_of(name).read_salt()));
}

}  // namespace vault_calls
