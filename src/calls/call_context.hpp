#pragma once
// What every call works with besides its arguments: where the files are, the
// file system that reads, writes and locks them, the key derivation and the
// clock. Nothing below the calls reaches the real ones on its own: each call
// hands these down. Scripts get the real ones; tests substitute a temporary
// storage root, a failing file system, a counting derivation or a scripted clock.

#include <string_view>
#include <utility>

#include "calls/storage_location.hpp"
#include "data/timestamp.hpp"
#include "storage/file_system.hpp"
#include "storage/key_derivation.hpp"
#include "storage/sealed_file.hpp"

namespace vault_calls {

struct CallContext {
  StorageLocation storage;
  const vault_storage::FileSystem* files;
  const vault_storage::KeyDerivation* derivation;
  const vault_data::Clock* clock;

  // The current user's storage, the operating system's files, Argon2id and
  // the wall clock: what a script's call runs with.
  static CallContext for_current_user();

  // The sealed file that a name denotes; throws InvalidName first of all.
  vault_storage::SealedFile file_of(std::string_view name) const {
    return vault_storage::SealedFile(storage.path_of(name), *files);
  }

  // Before every save: the storage directory is this user's alone.
  void keep_storage_private() const { files->restrict_directory(storage.base()); }

  vault_storage::DerivedKey derive(std::string_view passphrase, std::string_view salt) const {
    return derivation->derive(passphrase, salt);
  }

  // Two keys for the cost of one: a single derivation when passphrases and
  // salts are equal, otherwise both at once on two threads (twice the
  // derivation's memory meanwhile). Returns when both are there; the first
  // one's failure is thrown first.
  std::pair<vault_storage::DerivedKey, vault_storage::DerivedKey> derive_both(
      std::string_view first_passphrase, std::string_view first_salt,
      std::string_view second_passphrase, std::string_view second_salt) const;
};

}  // namespace vault_calls
