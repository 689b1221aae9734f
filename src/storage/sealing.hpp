#pragma once
// Authenticated sealing (XChaCha20-Poly1305) under a derived key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sodium.h>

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

// The same seal for a plaintext handed over in pieces, so that the whole
// never has to be in one buffer: the nonce, the ciphertext of the pieces in
// order and the tag are exactly the bytes seal_into makes of their
// concatenation under that nonce. Every piece but the last is a multiple of
// stream_block bytes, where the cipher's key stream is cut.
class StreamSealer {
 public:
  static constexpr std::size_t stream_block = 64;

  // Under a fresh random nonce.
  explicit StreamSealer(const DerivedKey& key);
  StreamSealer(const StreamSealer&) = delete;
  StreamSealer& operator=(const StreamSealer&) = delete;
  // The subkey and the authenticator's state are wiped.
  ~StreamSealer();

  std::string_view nonce() const noexcept;

  // Encrypts the next piece where it lies and authenticates its ciphertext.
  // Throws std::logic_error for a piece after one that was not a multiple
  // of stream_block, or after finish.
  void seal_in_place(char* piece, std::size_t size);

  // The tag over every piece; the sealer takes no piece after it.
  std::array<unsigned char, tag_size> finish();

 private:
  std::array<unsigned char, nonce_size> nonce_{};
  std::array<unsigned char, 12> stream_nonce_{};
  std::array<unsigned char, 32> subkey_{};
  crypto_onetimeauth_poly1305_state authenticator_{};
  std::uint64_t sealed_ = 0;
  bool cut_ = false;       // the last piece ended off a block
  bool finished_ = false;
};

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

// The length of the plaintext a sealed body of body_size bytes opens to; 0
// for one too short to hold a nonce and a tag.
constexpr std::size_t opened_size(std::size_t body_size) noexcept {
  return body_size > nonce_size + tag_size ? body_size - nonce_size - tag_size : 0;
}

// open_sealed_body where the body lies, so that no second buffer is filled
// with the plaintext: the ciphertext is decrypted over itself, below 1 MiB
// once its tag is verified, from 1 MiB on piece by piece behind the tag's
// reading of it (the tag on one thread, the decryption on two others). The
// plaintext is then the opened_size(size) bytes from body + nonce_size;
// false, with the body as it was, when the tag does not verify.
// Throws InvalidSealedData where open_sealed_body does.
[[nodiscard]] bool open_sealed_body_in_place(char* body, std::size_t size, const DerivedKey& key);

// Nonce followed by ciphertext: the stored and transported form.
std::string join_sealed_body(const SealedData& sealed);

// Throws InvalidSealedData for a body shorter than its 24-byte nonce.
void check_sealed_body(std::string_view body);

// Inverse of join_sealed_body; throws InvalidSealedData below 24 bytes.
SealedData split_sealed_body(std::string_view body);

}  // namespace vault_storage
