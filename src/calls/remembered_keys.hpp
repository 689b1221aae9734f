#pragma once
// The keys one call derived, kept for its next attempt. The non-blocking
// module tries a save's lock without waiting and, when it is held, runs the
// whole call again a little later; with these the call derives no key twice
// (a derivation costs a thread tens of milliseconds and 64 MiB). Keys and
// passphrases are wiped when the value goes.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "storage/key_derivation.hpp"
#include "storage/secret.hpp"

namespace vault_calls {

class RememberedKeys {
 public:
  // The key for passphrase and salt: derived by derivation the first time.
  vault_storage::DerivedKey derive(const vault_storage::KeyDerivation& derivation,
                                   std::string_view passphrase, std::string_view salt);
  // A key under a new random salt for passphrase: derived the first time,
  // the same key again on every later attempt.
  vault_storage::DerivedKey derive_new(const vault_storage::KeyDerivation& derivation,
                                       std::string_view passphrase);

 private:
  struct Remembered {
    vault_storage::SecretString passphrase;
    std::string salt;  // empty for the key of derive_new
    vault_storage::DerivedKey key;
  };

  // The key remembered for passphrase and salt, or nullptr.
  const vault_storage::DerivedKey* find(std::string_view passphrase, std::string_view salt) const;
  vault_storage::DerivedKey remember(std::string_view passphrase, std::string_view salt,
                                     vault_storage::DerivedKey key);

  // Two derivations of one call may run at once (CallContext::derive_both).
  mutable std::mutex mutex_;
  std::vector<Remembered> keys_;
};

}  // namespace vault_calls
