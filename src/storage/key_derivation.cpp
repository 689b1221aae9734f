#include <sodium.h>

#include <utility>

#include "storage/key_derivation.hpp"

namespace vault_storage {

namespace {

// libsodium's interactive limits for Argon2id: 2 passes over 64 MiB.
constexpr unsigned long long derivation_opslimit = 2;
constexpr std::size_t derivation_memlimit = 67108864;

// How far below derive_key's frame the derivation's own frames reach, with a
// wide margin (they take a few KiB). libsodium 1.0.18 leaves the key there:
// BLAKE2b's final output buffer is not wiped. The key must not outlive the
// call on a thread's dead stack, so that much stack is wiped after each one.
constexpr std::size_t derivation_stack_depth = 64 * 1024;

class Argon2idDerivation final : public KeyDerivation {
 public:
  DerivedKey derive(std::string_view passphrase, std::string_view salt) const override {
    return derive_key(passphrase, salt);
  }
};

}  // namespace

void require_sodium() {
  // sodium_init() is idempotent and thread-safe; after the first call it only
  // reports that the library is ready.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

DerivedKey::DerivedKey(const std::array<unsigned char, key_size>& key, std::string salt)
    : key_(key), salt_(std::move(salt)) {}

DerivedKey::~DerivedKey() { sodium_memzero(key_.data(), key_.size()); }

DerivedKey derive_key(std::string_view passphrase, std::string_view salt) {
  if (salt.size() < salt_size) throw InvalidSalt("salt shorter than 16 bytes");
  require_sodium();
  std::array<unsigned char, key_size> key{};
  const int result = crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(),
                                   reinterpret_cast<const unsigned char*>(salt.data()),
                                   derivation_opslimit, derivation_memlimit,
                                   crypto_pwhash_ALG_ARGON2ID13);
  sodium_stackzero(derivation_stack_depth);
  if (result != 0) {
    sodium_memzero(key.data(), key.size());
    throw KeyDerivationFailed("key derivation failed");
  }
  DerivedKey derived(key, std::string(salt));
  sodium_memzero(key.data(), key.size());
  return derived;
}

const KeyDerivation& argon2id_derivation() {
  static const Argon2idDerivation derivation;
  return derivation;
}

std::string random_salt() {
  require_sodium();
  std::string salt(salt_size, '\0');
  randombytes_buf(salt.data(), salt.size());
  return salt;
}

}  // namespace vault_storage
