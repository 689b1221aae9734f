#pragma once
// Key derivation (Argon2id) and authenticated sealing (XChaCha20-Poly1305).

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "storage/secret.hpp"

namespace vault_storage {

inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t salt_size = 16;
inline constexpr std::size_t nonce_size = 24;
inline constexpr std::size_t tag_size = 16;

// A sealed body shorter than a nonce, or a ciphertext shorter than its tag.
class InvalidSealedData : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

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

// Ciphertext with its trailing tag, and the nonce it was sealed with.
struct SealedData {
  std::string ciphertext;
  std::string nonce;
};

// Argon2id (opslimit 2, memlimit 64 MiB) over the passphrase and the first 16
// salt bytes. Throws InvalidSalt for a shorter salt, KeyDerivationFailed when
// libsodium reports failure; a key that was not derived is never returned.
[[nodiscard]] DerivedKey derive_key(std::string_view passphrase, std::string_view salt);

// Signature of derive_key, so that tests can count or replace derivations.
using KeyDerivation = DerivedKey (*)(std::string_view passphrase, std::string_view salt);

// 16 fresh random bytes.
std::string random_salt();

// Seals under a fresh random nonce.
SealedData seal(std::string_view plaintext, const DerivedKey& key);

// The plaintext, or the empty string when the tag does not verify. Throws
// InvalidSealedData for a ciphertext shorter than the tag.
[[nodiscard]] SecretString open_sealed(const SealedData& sealed, const DerivedKey& key);

// Nonce followed by ciphertext: the stored and transported form.
std::string join_sealed_body(const SealedData& sealed);

// Inverse of join_sealed_body; throws InvalidSealedData below 24 bytes.
SealedData split_sealed_body(std::string_view body);

// Makes sure libsodium is initialised; cheap after the first call.
void require_sodium();

}  // namespace vault_storage
