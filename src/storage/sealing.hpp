#pragma once
// Authenticated sealing (XChaCha20-Poly1305) under a derived key.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "storage/key_derivation.hpp"
#include "storage/secret.hpp"

namespace vault_storage {

inline constexpr std::size_t nonce_size = 24;
inline constexpr std::size_t tag_size = 16;

// A sealed body shorter than a nonce, or a ciphertext shorter than its tag.
class InvalidSealedData : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Ciphertext with its trailing tag, and the nonce it was sealed with.
struct SealedData {
  std::string ciphertext;
  std::string nonce;
};

// Seals under a fresh random nonce.
SealedData seal(std::string_view plaintext, const DerivedKey& key);

// The same, written as a sealed body (nonce, then ciphertext) behind prefix in
// one buffer, so that no part of a large body is copied.
std::string seal_into(std::string prefix, std::string_view plaintext, const DerivedKey& key);

// Every opened plaintext has at least this many zeroed bytes of spare
// capacity behind its end, so that a parser that reads ahead can read it in place.
inline constexpr std::size_t plaintext_spare_capacity = 64;

// The plaintext, or the empty string when the tag does not verify. Throws
// InvalidSealedData for a ciphertext shorter than the tag.
[[nodiscard]] SecretString open_sealed(const SealedData& sealed, const DerivedKey& key);
[[nodiscard]] SecretString open_sealed(std::string_view nonce, std::string_view ciphertext,
                                       const DerivedKey& key);

// open_sealed of a sealed body (nonce, then ciphertext) without splitting it
// into copies; throws InvalidSealedData below 24 bytes as split_sealed_body does.
[[nodiscard]] SecretString open_sealed_body(std::string_view body, const DerivedKey& key);

// Nonce followed by ciphertext: the stored and transported form.
std::string join_sealed_body(const SealedData& sealed);

// Throws InvalidSealedData for a body shorter than its 24-byte nonce.
void check_sealed_body(std::string_view body);

// Inverse of join_sealed_body; throws InvalidSealedData below 24 bytes.
SealedData split_sealed_body(std::string_view body);

}  // namespace vault_storage
