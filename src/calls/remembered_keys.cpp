/*
 * Looks up a derived key under the lock, derives a missing one with the lock released, then takes
 * the lock again to store it. Two threads can therefore derive for the same pair at once; the
 * first to store wins and both get its key.
 */
#include "calls/remembered_keys.hpp"

#include <utility>

namespace vault_calls {

// Callers hold mutex_ and copy the key before letting go, since a later push_back may move the
// elements this pointer leads into.
const vault_storage::DerivedKey* RememberedKeys::find(std::string_view passphrase,
                                                      std::string_view salt) const {
  for (const Remembered& remembered : keys_) {
    if (remembered.passphrase.view() == passphrase && remembered.salt == salt) return &remembered.key;
  }
  return nullptr;
}

vault_storage::DerivedKey RememberedKeys::remember(std::string_view passphrase,
                                                   std::string_view salt,
                                                   vault_storage::DerivedKey key) {
  const std::lock_guard<std::mutex> guard(mutex_);
  // Another derivation of the same pair may have finished first: keep one.
  if (const vault_storage::DerivedKey* found = find(passphrase, salt)) return *found;
  keys_.push_back({vault_storage::SecretString(passphrase), std::string(salt), key});
  return key;
}

vault_storage::DerivedKey RememberedKeys::derive(const vault_storage::KeyDerivation& derivation,
                                                 std::string_view passphrase,
                                                 std::string_view salt) {
  // An empty salt stands for the keys of derive_new; the derivation refuses it anyway.
  if (salt.empty()) return derivation.derive(passphrase, salt);
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (const vault_storage::DerivedKey* found = find(passphrase, salt)) return *found;
  }
  return remember(passphrase, salt, derivation.derive(passphrase, salt));
}

vault_storage::DerivedKey RememberedKeys::derive_new(const vault_storage::KeyDerivation& derivation,
                                                     std::string_view passphrase) {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (const vault_storage::DerivedKey* found = find(passphrase, {})) return *found;
  }
  // Filed under the empty salt, not the random one drawn here, so a later attempt finds the key by
  // passphrase alone.
  return remember(passphrase, {}, derivation.derive(passphrase, vault_storage::random_salt()));
}

}  // namespace vault_calls
