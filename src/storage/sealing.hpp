#pragma once
// Authenticated sealing (XChaCha20-Poly1305) under a derived key.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "storage/file_system.hpp"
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

// open_sealed_body_in_place of a body that lies body_at bytes into a whole
// read, done under key while the read goes on (a ReadFollower of it): the
// tag reads each piece of ciphertext as it lands, on the thread that calls
// follow(), and two other threads decrypt each piece behind the tag. The
// opening settles when the read ends with the whole bytes of the file's
// size when it was opened and the tag has read them all: the body is then
// its plaintext where the tag verifies and as it was read where not. Any
// other end (a read that fails, grows or shrinks, or one over before
// follow() began) leaves it unsettled with the bytes as read. Nothing reads
// the plaintext before the tag has verified.
class BodyOpening final : public ReadFollower {
 public:
  enum class Outcome { unsettled, opened, refused };

  // Reads of more than largest bytes are not opened: they fail.
  BodyOpening(const DerivedKey& key, std::size_t body_at, std::size_t largest) noexcept
      : key_(&key), body_at_(body_at), largest_(largest) {}
  BodyOpening(const BodyOpening&) = delete;
  BodyOpening& operator=(const BodyOpening&) = delete;
  // The subkey is wiped.
  ~BodyOpening();

  void landed(char* bytes, std::size_t size, std::size_t whole) override;
  // Only the first call counts.
  void read_ended(bool whole_read) noexcept override;

  // Opens the body as it lands until the read has ended. Never touches the
  // bytes of a read that ended before it began.
  void follow() noexcept;

  // Once the read and follow() are over: how the opening of the bytes the
  // read returned, at bytes with size of them, settled.
  Outcome outcome(const char* bytes, std::size_t size) const noexcept;
  // Whether the opening was done under key: another key's opening is no
  // answer for it.
  bool opened_under(const DerivedKey& key) const noexcept;
  // Gives an opened body at bytes its ciphertext back (the key stream is its
  // own inverse).
  void close_again(char* bytes) noexcept;

 private:
  void tag() noexcept;
  void decrypt_behind_tag() noexcept;
  void restore_decrypted() noexcept;

  const DerivedKey* key_;
  std::size_t body_at_;
  std::size_t largest_;
  std::mutex mutex_;
  std::condition_variable changed_;
  char* bytes_ = nullptr;
  std::size_t landed_ = 0;
  std::size_t whole_ = 0;
  bool ended_ = false;
  bool following_ = false;
  // Set once the tag has started: the stream's key, where the message ends
  // (an offset into the read), how far the tag has read.
  bool started_ = false;
  bool tag_over_ = false;
  bool tag_complete_ = false;
  std::array<unsigned char, 32> subkey_{};
  std::array<unsigned char, 12> stream_nonce_{};
  std::size_t message_end_ = 0;
  std::size_t tagged_ = 0;
  std::array<unsigned char, tag_size> tag_{};
  std::size_t next_piece_ = 0;
  std::vector<unsigned char> decrypted_;  // by piece
  Outcome outcome_ = Outcome::unsettled;
};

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
// The same for a body of body_size bytes.
void check_sealed_body_size(std::size_t body_size);

// Inverse of join_sealed_body; throws InvalidSealedData below 24 bytes.
SealedData split_sealed_body(std::string_view body);

}  // namespace vault_storage
