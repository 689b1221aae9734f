#include "storage/sealing.hpp"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "storage/side_by_side.hpp"

namespace vault_storage {

namespace {

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string seal_into(std::string prefix, std::string_view plaintext, const DerivedKey& key) {
  require_sodium();
  const std::size_t nonce_at = prefix.size();
  std::string out = std::move(prefix);
  out.resize(nonce_at + nonce_size + plaintext.size() + tag_size);
  auto* nonce = reinterpret_cast<unsigned char*>(out.data() + nonce_at);
  randombytes_buf(nonce, nonce_size);
  unsigned long long ciphertext_size = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + nonce_size, &ciphertext_size,
                                             bytes_of(plaintext), plaintext.size(), nullptr, 0,
                                             nullptr, nonce, key.key());
  return out;
}

// XChaCha20-Poly1305 as libsodium builds it: the subkey from the key and
// the nonce's first 16 bytes (HChaCha20), then ChaCha20-Poly1305 (IETF)
// under the subkey and the nonce's last 8 bytes behind four zeros. The first
// key stream block keys Poly1305; the message is encrypted from block 1 and
// authenticated as ciphertext, padded to 16, then the lengths of the (empty)
// associated data and of the message.
namespace {

using Subkey = std::array<unsigned char, 32>;
using StreamNonce = std::array<unsigned char, 12>;

void derive_stream(const unsigned char* key, const unsigned char* nonce, Subkey& subkey,
                   StreamNonce& stream_nonce) {
  crypto_core_hchacha20(subkey.data(), nonce, key, nullptr);
  stream_nonce.fill(0);
  std::memcpy(stream_nonce.data() + 4, nonce + 16, 8);
}

void start_authenticator(const Subkey& subkey, const StreamNonce& stream_nonce,
                         crypto_onetimeauth_poly1305_state& state) {
  std::array<unsigned char, 64> block0{};
  crypto_stream_chacha20_ietf(block0.data(), block0.size(), stream_nonce.data(), subkey.data());
  crypto_onetimeauth_poly1305_init(&state, block0.data());
  sodium_memzero(block0.data(), block0.size());
}

std::array<unsigned char, tag_size> finish_authenticator(crypto_onetimeauth_poly1305_state& state,
                                                         std::uint64_t message_size) {
  static const unsigned char padding[16] = {};
  crypto_onetimeauth_poly1305_update(&state, padding, (16 - message_size % 16) % 16);
  unsigned char lengths[16] = {};  // associated data: none; then the message
  for (int index = 0; index < 8; ++index) {
    lengths[8 + index] = static_cast<unsigned char>(message_size >> (8 * index));
  }
  crypto_onetimeauth_poly1305_update(&state, lengths, sizeof lengths);
  std::array<unsigned char, tag_size> tag{};
  crypto_onetimeauth_poly1305_final(&state, tag.data());
  return tag;
}

// The key stream from message byte offset on (a multiple of 64) over size bytes.
void xor_stream(const Subkey& subkey, const StreamNonce& stream_nonce, unsigned char* out,
                const unsigned char* in, std::size_t size, std::uint64_t offset) {
  // Block 0 keyed the authenticator; the message starts at block 1.
  const auto counter = static_cast<std::uint32_t>(1 + offset / StreamSealer::stream_block);
  crypto_stream_chacha20_ietf_xor_ic(out, in, size, stream_nonce.data(), counter, subkey.data());
}

}  // namespace

StreamSealer::StreamSealer(const DerivedKey& key) {
  require_sodium();
  randombytes_buf(nonce_.data(), nonce_.size());
  derive_stream(key.key(), nonce_.data(), subkey_, stream_nonce_);
  start_authenticator(subkey_, stream_nonce_, authenticator_);
}

StreamSealer::~StreamSealer() {
  sodium_memzero(subkey_.data(), subkey_.size());
  sodium_memzero(&authenticator_, sizeof authenticator_);
}

std::string_view StreamSealer::nonce() const noexcept {
  return {reinterpret_cast<const char*>(nonce_.data()), nonce_.size()};
}

void StreamSealer::seal_in_place(char* piece, std::size_t size) {
  if (finished_) throw std::logic_error("a piece after the seal was finished");
  if (cut_) throw std::logic_error("a piece after one off the cipher's block");
  auto* bytes = reinterpret_cast<unsigned char*>(piece);
  xor_stream(subkey_, stream_nonce_, bytes, bytes, size, sealed_);
  crypto_onetimeauth_poly1305_update(&authenticator_, bytes, size);
  sealed_ += size;
  cut_ = size % stream_block != 0;
}

std::array<unsigned char, tag_size> StreamSealer::finish() {
  if (finished_) throw std::logic_error("the seal was finished already");
  finished_ = true;
  return finish_authenticator(authenticator_, sealed_);
}

namespace {

// From this message size on a body is opened on three threads at once: the
// tag computed over the ciphertext on one, each half of the key stream on
// the others. Below it the threads would cost more than they save.
constexpr std::size_t parallel_opening_size = std::size_t{1} << 20;

// The tag of message_size bytes of ciphertext under the stream's key.
std::array<unsigned char, tag_size> tag_of(const Subkey& subkey, const StreamNonce& stream_nonce,
                                           const unsigned char* ciphertext,
                                           std::size_t message_size) {
  crypto_onetimeauth_poly1305_state state{};
  start_authenticator(subkey, stream_nonce, state);
  crypto_onetimeauth_poly1305_update(&state, ciphertext, message_size);
  const std::array<unsigned char, tag_size> tag = finish_authenticator(state, message_size);
  sodium_memzero(&state, sizeof state);
  return tag;
}

// libsodium's decryption, in parallel: whether the tag verifies; out holds
// the plaintext when it does (and must be wiped by the caller either way).
bool open_in_parallel(const DerivedKey& key, const unsigned char* nonce,
                      const unsigned char* ciphertext, std::size_t message_size,
                      unsigned char* out) {
  Subkey subkey{};
  StreamNonce stream_nonce{};
  derive_stream(key.key(), nonce, subkey, stream_nonce);
  const auto tag_of_ciphertext = [&] { return tag_of(subkey, stream_nonce, ciphertext, message_size); };
  const std::size_t half = message_size / 2 / StreamSealer::stream_block * StreamSealer::stream_block;
  const auto second_half = [&] {
    xor_stream(subkey, stream_nonce, out + half, ciphertext + half, message_size - half, half);
  };
  const auto first_half = [&] { xor_stream(subkey, stream_nonce, out, ciphertext, half, 0); };
  const std::array<unsigned char, tag_size> tag =
      side_by_side(tag_of_ciphertext, [&] { side_by_side(second_half, first_half); });
  sodium_memzero(subkey.data(), subkey.size());
  return crypto_verify_16(tag.data(), ciphertext + message_size) == 0;
}

// Decrypts message over itself, in thirds on three threads from
// parallel_opening_size on; a third without a thread of its own is decrypted
// on this one.
void decrypt_in_place(const Subkey& subkey, const StreamNonce& stream_nonce, unsigned char* message,
                      std::size_t message_size) {
  const auto part = [&](std::size_t begin, std::size_t end) {
    xor_stream(subkey, stream_nonce, message + begin, message + begin, end - begin, begin);
  };
  if (message_size < parallel_opening_size) {
    part(0, message_size);
    return;
  }
  const std::size_t third = message_size / 3 / StreamSealer::stream_block * StreamSealer::stream_block;
  side_by_side([&] { part(third, 2 * third); },
               [&] { side_by_side([&] { part(2 * third, message_size); }, [&] { part(0, third); }); });
}

// How far the tag has read a message, for the decryption that follows it.
class AuthenticatedSoFar {
 public:
  void reach(std::size_t end) {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      end_ = end;
    }
    reached_.notify_all();
  }
  void wait_for(std::size_t end) {
    std::unique_lock<std::mutex> hold(mutex_);
    reached_.wait(hold, [&] { return end_ >= end; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  std::size_t end_ = 0;
};

// The pieces in which the tag reads a large message and the decryption
// follows it: a multiple of the cipher's block.
constexpr std::size_t followed_piece = std::size_t{1} << 20;

// The tag of a message of parallel_opening_size bytes or more, with the
// message decrypted over itself behind it: the tag reads it piece by piece
// on one thread, and two others decrypt each piece once the tag has read
// it, so that the plaintext is whole soon after the tag. Nothing reads the
// plaintext before the caller has verified the tag.
std::array<unsigned char, tag_size> tag_and_decrypt(const Subkey& subkey, const StreamNonce& stream_nonce,
                                                    unsigned char* message, std::size_t message_size) {
  AuthenticatedSoFar authenticated;
  std::atomic<std::size_t> next_piece{0};
  const auto follow = [&] {
    for (;;) {
      const std::size_t begin = next_piece.fetch_add(1) * followed_piece;
      if (begin >= message_size) return;
      const std::size_t end = std::min(message_size, begin + followed_piece);
      authenticated.wait_for(end);
      xor_stream(subkey, stream_nonce, message + begin, message + begin, end - begin, begin);
    }
  };
  std::array<unsigned char, tag_size> tag{};
  // The tag first: where no thread is to be had it runs to the end before
  // any decryption waits for it.
  side_by_side(
      [&] {
        crypto_onetimeauth_poly1305_state state{};
        start_authenticator(subkey, stream_nonce, state);
        for (std::size_t begin = 0; begin < message_size; begin += followed_piece) {
          const std::size_t end = std::min(message_size, begin + followed_piece);
          crypto_onetimeauth_poly1305_update(&state, message + begin, end - begin);
          authenticated.reach(end);
        }
        tag = finish_authenticator(state, message_size);
        sodium_memzero(&state, sizeof state);
      },
      [&] { side_by_side(follow, follow); });
  return tag;
}

}  // namespace

BodyOpening::~BodyOpening() { sodium_memzero(subkey_.data(), subkey_.size()); }

void BodyOpening::landed(char* bytes, std::size_t size, std::size_t whole) {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    bytes_ = bytes;
    landed_ = size;
    whole_ = whole;
  }
  changed_.notify_all();
}

void BodyOpening::read_ended(bool whole_read) noexcept {
  std::unique_lock<std::mutex> hold(mutex_);
  if (ended_) return;
  ended_ = true;
  changed_.notify_all();
  // What landed stays until the opening is done with it.
  changed_.wait(hold, [&] { return !following_; });
  if (whole_read && tag_complete_ &&
      crypto_verify_16(tag_.data(), reinterpret_cast<const unsigned char*>(bytes_ + message_end_)) == 0) {
    outcome_ = Outcome::opened;
    return;
  }
  restore_decrypted();
  if (whole_read && tag_complete_) outcome_ = Outcome::refused;
}

void BodyOpening::follow() noexcept {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (ended_) return;
    following_ = true;
  }
  // The tag first: where no thread is to be had it runs to the end before
  // any decryption waits for it.
  side_by_side([&] { tag(); }, [&] {
    side_by_side([&] { decrypt_behind_tag(); }, [&] { decrypt_behind_tag(); });
  });
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    following_ = false;
  }
  changed_.notify_all();
}

void BodyOpening::tag() noexcept {
  std::unique_lock<std::mutex> hold(mutex_);
  const std::size_t message_at = body_at_ + nonce_size;
  crypto_onetimeauth_poly1305_state state{};
  for (;;) {
    changed_.wait(hold, [&] {
      return ended_ || (started_ ? std::min(landed_, message_end_) > tagged_ : landed_ >= message_at);
    });
    if (!started_) {
      // Ended before the nonce; too short for a tag (refused by the
      // opening), or longer than a read may be: nothing to open.
      if (landed_ < message_at || whole_ < message_at + tag_size || whole_ > largest_) break;
      message_end_ = whole_ - tag_size;
      tagged_ = message_at;
      derive_stream(key_->key(), reinterpret_cast<const unsigned char*>(bytes_ + body_at_), subkey_,
                    stream_nonce_);
      start_authenticator(subkey_, stream_nonce_, state);
      decrypted_.assign((message_end_ - message_at + followed_piece - 1) / followed_piece, 0);
      started_ = true;
    }
    const std::size_t end = std::min(landed_, message_end_);
    if (end > tagged_) {
      const char* const from = bytes_ + tagged_;
      hold.unlock();
      crypto_onetimeauth_poly1305_update(&state, reinterpret_cast<const unsigned char*>(from),
                                         end - tagged_);
      hold.lock();
      tagged_ = end;
      changed_.notify_all();
    }
    if (tagged_ == message_end_) {
      tag_ = finish_authenticator(state, message_end_ - message_at);
      tag_complete_ = true;
      break;
    }
    if (ended_ && std::min(landed_, message_end_) == tagged_) break;  // the read ended short
  }
  sodium_memzero(&state, sizeof state);
  tag_over_ = true;
  hold.unlock();
  changed_.notify_all();
}

void BodyOpening::decrypt_behind_tag() noexcept {
  std::unique_lock<std::mutex> hold(mutex_);
  const std::size_t message_at = body_at_ + nonce_size;
  for (;;) {
    const std::size_t piece = next_piece_++;
    const std::size_t begin = message_at + piece * followed_piece;
    const auto end = [&] { return std::min(message_end_, begin + followed_piece); };
    changed_.wait(hold, [&] { return tag_over_ || (started_ && (begin >= message_end_ || tagged_ >= end())); });
    if (!started_ || begin >= message_end_ || tagged_ < end()) return;
    auto* const at = reinterpret_cast<unsigned char*>(bytes_ + begin);
    const std::size_t size = end() - begin;
    hold.unlock();
    xor_stream(subkey_, stream_nonce_, at, at, size, begin - message_at);
    hold.lock();
    decrypted_[piece] = 1;
  }
}

void BodyOpening::restore_decrypted() noexcept {
  const std::size_t message_at = body_at_ + nonce_size;
  for (std::size_t piece = 0; piece < decrypted_.size(); ++piece) {
    if (!decrypted_[piece]) continue;
    const std::size_t begin = message_at + piece * followed_piece;
    auto* const at = reinterpret_cast<unsigned char*>(bytes_ + begin);
    xor_stream(subkey_, stream_nonce_, at, at, std::min(message_end_, begin + followed_piece) - begin,
               begin - message_at);
    decrypted_[piece] = 0;
  }
}

BodyOpening::Outcome BodyOpening::outcome(const char* bytes, std::size_t size) const noexcept {
  // Only the memory and the size the opening followed.
  return bytes == bytes_ && size == whole_ ? outcome_ : Outcome::unsettled;
}

bool BodyOpening::opened_under(const DerivedKey& key) const noexcept {
  if (!started_) return false;
  Subkey subkey{};
  StreamNonce stream_nonce{};
  derive_stream(key.key(), reinterpret_cast<const unsigned char*>(bytes_ + body_at_), subkey, stream_nonce);
  const bool same = sodium_memcmp(subkey.data(), subkey_.data(), subkey.size()) == 0;
  sodium_memzero(subkey.data(), subkey.size());
  return same;
}

void BodyOpening::close_again(char* bytes) noexcept {
  if (outcome_ != Outcome::opened || bytes != bytes_) return;
  std::fill(decrypted_.begin(), decrypted_.end(), 1);
  restore_decrypted();
  outcome_ = Outcome::unsettled;
}

bool open_sealed_body_in_place(char* body, std::size_t size, const DerivedKey& key) {
  check_sealed_body(std::string_view(body, size));
  if (size - nonce_size < tag_size) throw InvalidSealedData("sealed data shorter than its tag");
  require_sodium();
  const auto* nonce = reinterpret_cast<const unsigned char*>(body);
  auto* message = reinterpret_cast<unsigned char*>(body) + nonce_size;
  const std::size_t message_size = opened_size(size);
  Subkey subkey{};
  StreamNonce stream_nonce{};
  derive_stream(key.key(), nonce, subkey, stream_nonce);
  bool verified = false;
  if (message_size < parallel_opening_size) {
    // The whole ciphertext is authenticated before any of it is overwritten.
    const std::array<unsigned char, tag_size> tag = tag_of(subkey, stream_nonce, message, message_size);
    verified = crypto_verify_16(tag.data(), message + message_size) == 0;
    if (verified) decrypt_in_place(subkey, stream_nonce, message, message_size);
  } else {
    const std::array<unsigned char, tag_size> tag = tag_and_decrypt(subkey, stream_nonce, message, message_size);
    verified = crypto_verify_16(tag.data(), message + message_size) == 0;
    // The key stream is its own inverse: the body goes back as it was.
    if (!verified) decrypt_in_place(subkey, stream_nonce, message, message_size);
  }
  sodium_memzero(subkey.data(), subkey.size());
  return verified;
}

SealedData seal(std::string_view plaintext, const DerivedKey& key) {
  const std::string body = seal_into(std::string(), plaintext, key);
  return split_sealed_body(body);
}

SecretString open_sealed(std::string_view nonce, std::string_view ciphertext,
                         const DerivedKey& key) {
  if (ciphertext.size() < tag_size) throw InvalidSealedData("sealed data shorter than its tag");
  // The cipher reads exactly 24 nonce bytes; anything else would read past it.
  if (nonce.size() != nonce_size) throw InvalidSealedData("nonce is not 24 bytes");
  require_sodium();

  // Zeroed spare bytes behind the plaintext let a parser read ahead in place.
  const std::size_t message_size = ciphertext.size() - tag_size;
  SecretString plaintext(message_size + plaintext_spare_capacity, '\0');
  if (message_size >= parallel_opening_size) {
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    if (!open_in_parallel(key, bytes_of(nonce), bytes_of(ciphertext), message_size, out)) {
      return SecretString();
    }
    plaintext.resize(message_size);
    return plaintext;
  }
  unsigned long long plaintext_size = 0;
  const int result = crypto_aead_xchacha20poly1305_ietf_decrypt(
      reinterpret_cast<unsigned char*>(plaintext.data()), &plaintext_size, nullptr,
      bytes_of(ciphertext), ciphertext.size(), nullptr, 0, bytes_of(nonce), key.key());
  // A tag that does not verify is the ordinary answer to a wrong passphrase.
  if (result != 0) return SecretString();
  plaintext.resize(plaintext_size);
  return plaintext;
}

SecretString open_sealed(const SealedData& sealed, const DerivedKey& key) {
  return open_sealed(sealed.nonce, sealed.ciphertext, key);
}

SecretString open_sealed_body(std::string_view body, const DerivedKey& key) {
  check_sealed_body(body);
  return open_sealed(body.substr(0, nonce_size), body.substr(nonce_size), key);
}

std::string join_sealed_body(const SealedData& sealed) {
  std::string body;
  body.reserve(sealed.nonce.size() + sealed.ciphertext.size());
  body += sealed.nonce;
  body += sealed.ciphertext;
  return body;
}

void check_sealed_body(std::string_view body) { check_sealed_body_size(body.size()); }

void check_sealed_body_size(std::size_t body_size) {
  if (body_size < nonce_size) throw InvalidSealedData("sealed body shorter than its nonce");
}

SealedData split_sealed_body(std::string_view body) {
  check_sealed_body(body);
  SealedData sealed;
  sealed.nonce = std::string(body.substr(0, nonce_size));
  sealed.ciphertext = std::string(body.substr(nonce_size));
  return sealed;
}

}  // namespace vault_storage
