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

// Locked by the script, by a lifetime, or because the file no longer opens
// with the key (another process gave it a new salt or passphrase).
struct VaultLocked : VaultError {
  VaultLocked() : VaultError("vault_locked", "The vault is locked; open it again.") {}
};

// open: the passphrase does not open the file (or the file is damaged).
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

// restore: the record id names no version of the entry.
struct NoSuchVersion : VaultError {
  NoSuchVersion()
      : VaultError("invalid_data", "The log holds no version of the entry with that id.") {}
};

}  // namespace vault_calls
