#pragma once
// Key derivation: Argon2id over a passphrase and a 16-byte salt.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vault_storage {

inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t salt_size = 16;

// A salt shorter than the 16 bytes the derivation reads.
class InvalidSalt : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The derivation itself failed (in practice: its 64 MiB could not be had).
class KeyDerivationFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 32-byte key with the salt it was derived with. The key bytes are wiped
// when the value goes away.
class DerivedKey {
 public:
  DerivedKey(const std::array<unsigned char, key_size>& key, std::string salt);
  DerivedKey(const DerivedKey&) = default;
  DerivedKey& operator=(const DerivedKey&) = default;
  ~DerivedKey();

  const unsigned char* key() const noexcept { return key_.data(); }
  const std::string& salt() const noexcept { return salt_; }

 private:
  std::array<unsigned char, key_size> key_;
  std::string salt_;
};

// Argon2id (opslimit 2, memlimit 64 MiB) over the passphrase and the first 16
// salt bytes. Throws InvalidSalt for a shorter salt, KeyDerivationFailed when
// libsodium reports failure; a key that was not derived is never returned.
[[nodiscard]] DerivedKey derive_key(std::string_view passphrase, std::string_view salt);

// Where keys come from: derive_key in the module, something cheaper in tests.
class KeyDerivation {
 public:
  virtual ~KeyDerivation() = default;
  [[nodiscard]] virtual DerivedKey derive(std::string_view passphrase,
                                          std::string_view salt) const = 0;
};

// The KeyDerivation that runs derive_key. Stateless.
const KeyDerivation& argon2id_derivation();

// 16 fresh random bytes.
std::string random_salt();

// Makes sure libsodium is initialised; cheap after the first call.
void require_sodium();

}  // namespace vault_storage
