#pragma once
// Keys for tests that need one but not the cost of Argon2id (64 MiB per run).

#include <sodium.h>

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "storage/key_derivation.hpp"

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

// A KeyDerivation that behaves like derive_key (same passphrase and salt, same
// key; anything else, another key; a short salt is refused) but costs a BLAKE2b
// hash, and counts its runs (from any number of threads).
class QuickDerivation : public vault_storage::KeyDerivation {
 public:
  vault_storage::DerivedKey derive(std::string_view passphrase,
                                   std::string_view salt) const override {
    if (salt.size() < vault_storage::salt_size) throw vault_storage::InvalidSalt("salt too short");
    vault_storage::require_sodium();
    ++runs_;
    std::array<unsigned char, vault_storage::key_size> key{};
    crypto_generichash(key.data(), key.size(),
                       reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size(),
                       reinterpret_cast<const unsigned char*>(salt.data()), vault_storage::salt_size);
    vault_storage::DerivedKey derived(key, std::string(salt));
    sodium_memzero(key.data(), key.size());
    return derived;
  }

  int runs() const noexcept { return runs_; }
  void reset() noexcept { runs_ = 0; }

 private:
  mutable std::atomic<int> runs_{0};
};

}  // namespace test_support
