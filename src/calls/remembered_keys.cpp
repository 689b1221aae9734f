#include "calls/remembered_keys.hpp"

#include <utility>

namespace vault_calls {

const RememberedKeys::Remembered* RememberedKeys::find(std::string_view passphrase,
                                                       std::string_view salt) const {
  for (const Remembered& remembered : keys_) {
    if (remembered.passphrase.view() == passphrase && remembered.salt == salt) return &remembered;
  }
  return nullptr;
}

vault_storage::DerivedKey RememberedKeys::derive(const vault_storage::KeyDerivation& derivation,
                                                 std::string_view passphrase,
                                                 std::string_view salt) {
  // A salt of any length is remembered as given; the derivation judges it.
  if (salt.empty()) return derivation.derive(passphrase, salt);
  if (const Remembered* found = find(passphrase, salt)) return found->key;
  vault_storage::DerivedKey key = derivation.derive(passphrase, salt);
  keys_.push_back({vault_storage::SecretString(passphrase), std::string(salt), key});
  return key;
}

vault_storage::DerivedKey RememberedKeys::derive_new(const vault_storage::KeyDerivation& derivation,
                                                     std::string_view passphrase) {
  if (const Remembered* found = find(passphrase, {})) return found->key;
  vault_storage::DerivedKey key = derivation.derive(passphrase, vault_storage::random_salt());
  keys_.push_back({vault_storage::SecretString(passphrase), std::string(), key});
  return key;
}

}  // namespace vault_calls
