#pragma once
// The failures only a vault reports. They are database errors like the
// model's own, so a script sees each one's fixed code the same way.

#include <string>

#include "data/errors.hpp"

namespace vault_calls {

struct VaultError : vault_data::EncryptedDBError {
  VaultError(std::string code, std::string message)
      : EncryptedDBError(std::move(code), std::move(message)) {}
};

// Locked by the script, by a lifetime, or because the file is under another
// salt than the key's (another process gave it a new passphrase).
struct VaultLocked : VaultError {
  VaultLocked() : VaultError("vault_locked", "The vault is locked; open it again.") {}
};

// open: the passphrase does not open the file (or the file is damaged: with
// a key just derived the two cannot be told apart).
struct WrongPassphrase : VaultError {
  WrongPassphrase()
      : VaultError("wrong_passphrase", "The passphrase does not open the database.") {}
};

// create: a file is already there under the name.
struct DatabaseAlreadyExists : VaultError {
  DatabaseAlreadyExists()
      : VaultError("database_already_exists", "A database with this name already exists.") {}
};

// merge: the remote copy opens with its passphrase but holds no document.
struct RemoteLoadError : VaultError {
  RemoteLoadError()
      : VaultError("remote_load_error", "The remote copy opens but does not load as a database.") {}
};

// The file is under the vault's salt, but the vault's key does not open it:
// every new passphrase comes with a new salt, so the bytes were damaged.
struct DatabaseDamaged : VaultError {
  DatabaseDamaged()
      : VaultError("database_damaged",
                   "The database is damaged: its sealed body does not verify under its own salt's key.") {}
};

// restore: the record id names no version of the entry.
struct NoSuchVersion : VaultError {
  NoSuchVersion()
      : VaultError("version_not_found", "The log holds no version of the entry with that id.") {}
};

}  // namespace vault_calls
