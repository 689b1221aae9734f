#pragma once
// Keys for tests that need one but not the cost of Argon2id (64 MiB per run).

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "storage/sealing.hpp"

namespace test_support {

// A key of given bytes, for tests that only seal and open.
inline vault_storage::DerivedKey fixed_key(unsigned char seed = 1,
                                           std::string salt = std::string(16, 's')) {
  std::array<unsigned char, vault_storage::key_size> key{};
  for (std::size_t index = 0; index < key.size(); ++index) {
    key[index] = static_cast<unsigned char>(seed + index);
  }
  return vault_storage::DerivedKey(key, std::move(salt));
}

// How many times quick_derive ran; tests reset it before they count.
inline int& quick_derivation_count() {
  static int count = 0;
  return count;
}

// A KeyDerivation that behaves like derive_key (same passphrase and salt, same
// key; anything else, another key; a short salt is refused) but costs a BLAKE2b
// hash, and counts its calls.
inline vault_storage::DerivedKey quick_derive(std::string_view passphrase, std::string_view salt) {
  if (salt.size() < vault_storage::salt_size) throw vault_storage::InvalidSalt("salt too short");
  vault_storage::require_sodium();
  ++quick_derivation_count();
  std::array<unsigned char, vault_storage::key_size> key{};
  crypto_generichash(key.data(), key.size(),
                     reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size(),
                     reinterpret_cast<const unsigned char*>(salt.data()), vault_storage::salt_size);
  vault_storage::DerivedKey derived(key, std::string(salt));
  sodium_memzero(key.data(), key.size());
  return derived;
}

}  // namespace test_support
