#pragma once
// What every call works with besides its arguments: where the files are, the
// file system that reads, writes and locks them, the key derivation, the
// clock, the uptime clock that a vault's lifetimes run by, and how a save
// waits for a lock (by which clock, and whether at all). Nothing below the
// calls reaches the real ones on its own: each call hands these down.
// Scripts get the real ones; tests substitute a temporary storage root, a
// failing file system, a counting derivation, scripted clocks or a wait
// clock that only moves when it sleeps.

#include <cstdint>
#include <string_view>
#include <utility>

#include "calls/remembered_keys.hpp"
#include "calls/storage_location.hpp"
#include "data/timestamp.hpp"
#include "storage/file_system.hpp"
#include "storage/key_derivation.hpp"
#include "storage/lock_wait.hpp"
#include "storage/locked_file.hpp"
#include "storage/sealed_file.hpp"
#include "storage/uptime_clock.hpp"

namespace vault_calls {

struct CallContext {
  StorageLocation storage;
  const vault_storage::FileSystem* files;
  const vault_storage::KeyDerivation* derivation;
  const vault_data::Clock* clock;
  // Never going back, counting sleep: what a vault's idle time and age run by.
  const vault_storage::UptimeClock* uptime;
  // Saves wait for a lock up to the deadline unless told otherwise.
  vault_storage::LockWait wait = {};
  // Keys kept across the attempts of one call; none kept when null.
  RememberedKeys* remembered_keys = nullptr;
  // The most bytes a file may have, for reads of whole files and saves alike;
  // smaller only in tests, which need not write 256 MiB to reach it.
  std::uint64_t largest_file = vault_storage::largest_file_read;
  // Where a save lets its lock go after it has ended (SaveRules::releases):
  // on the call's own thread when null.
  vault_storage::DeferredRelease* releases = nullptr;

  // The current user's storage, the operating system's files, Argon2id, the
  // wall clock and the system's uptime: what a script's call runs with.
  static CallContext for_current_user();

  // The sealed file that a name denotes; throws InvalidName first of all.
  vault_storage::SealedFile file_of(std::string_view name) const {
    return vault_storage::SealedFile(storage.path_of(name), save_rules());
  }

  // How every save of a call runs: through this file system, keeping the
  // storage directory this user's alone, waiting as wait says, within the
  // largest file.
  vault_storage::SaveRules save_rules() const {
    return vault_storage::SaveRules{files, storage.base(), wait, largest_file, releases};
  }

  vault_storage::DerivedKey derive(std::string_view passphrase, std::string_view salt) const {
    if (remembered_keys) return remembered_keys->derive(*derivation, passphrase, salt);
    return derivation->derive(passphrase, salt);
  }

  // A key under a new random salt, for a save that gives its file a new salt.
  vault_storage::DerivedKey derive_new(std::string_view passphrase) const {
    if (remembered_keys) return remembered_keys->derive_new(*derivation, passphrase);
    return derivation->derive(passphrase, vault_storage::random_salt());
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
