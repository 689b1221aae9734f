#pragma once
// What a vault holds between calls: its key and passphrase in guarded memory,
// and the two lifetimes after which it lets them go. Safe to use from the
// script's thread and a worker thread at once.

#include <mutex>
#include <optional>
#include <string_view>

#include "data/timestamp.hpp"
#include "storage/guarded_secret.hpp"
#include "storage/key_derivation.hpp"
#include "storage/secret.hpp"

namespace vault_calls {

// Both in clock ticks (100 ns).
struct VaultLifetimes {
  vault_data::Timestamp idle;     // since the last call
  vault_data::Timestamp max_age;  // since the key was derived
};

inline constexpr vault_data::Timestamp ticks_per_millisecond = 10000;

// The key of one call and the passphrase it came from.
struct SessionKey {
  vault_storage::DerivedKey key;
  vault_storage::SecretString passphrase;
};

class VaultSession {
 public:
  VaultSession(const vault_storage::DerivedKey& key, std::string_view passphrase,
               VaultLifetimes lifetimes, vault_data::Timestamp now);

  // The key for a call starting now, which counts as a use. Throws VaultLocked
  // when locked or when a lifetime ran out (the secrets are dropped then).
  SessionKey use(vault_data::Timestamp now);

  // Takes over a new key and passphrase (a passphrase change, a merge under
  // the remote passphrase); a vault locked meanwhile stays locked.
  void replace(const vault_storage::DerivedKey& key, std::string_view passphrase);

  // Drops and wipes the secrets. Never throws.
  void lock() noexcept;

  bool unlocked() const;

 private:
  struct Secrets {
    vault_storage::GuardedKey key;
    vault_storage::GuardedBytes passphrase;
  };

  mutable std::mutex mutex_;
  std::optional<Secrets> secrets_;
  VaultLifetimes lifetimes_;
  vault_data::Timestamp unlocked_at_;
  vault_data::Timestamp last_use_;
};

}  // namespace vault_calls
