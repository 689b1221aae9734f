#include "storage/sealing.hpp"

#include <sodium.h>

#include <cstring>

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

StreamSealer::StreamSealer(const DerivedKey& key) {
  require_sodium();
  randombytes_buf(nonce_.data(), nonce_.size());
  crypto_core_hchacha20(subkey_.data(), nonce_.data(), key.key(), nullptr);
  std::memcpy(stream_nonce_.data() + 4, nonce_.data() + 16, 8);
  std::array<unsigned char, 64> block0{};
  crypto_stream_chacha20_ietf(block0.data(), block0.size(), stream_nonce_.data(), subkey_.data());
  crypto_onetimeauth_poly1305_init(&authenticator_, block0.data());
  sodium_memzero(block0.data(), block0.size());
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
  // Block 0 keyed the authenticator; the message starts at block 1.
  const auto counter = static_cast<std::uint32_t>(1 + sealed_ / stream_block);
  crypto_stream_chacha20_ietf_xor_ic(bytes, bytes, size, stream_nonce_.data(), counter,
                                     subkey_.data());
  crypto_onetimeauth_poly1305_update(&authenticator_, bytes, size);
  sealed_ += size;
  cut_ = size % stream_block != 0;
}

std::array<unsigned char, tag_size> StreamSealer::finish() {
  if (finished_) throw std::logic_error("the seal was finished already");
  crypto_onetimeauth_poly1305_state* state = &authenticator_;
  static const unsigned char padding[16] = {};
  crypto_onetimeauth_poly1305_update(state, padding, (16 - sealed_ % 16) % 16);
  unsigned char lengths[16] = {};  // associated data: none; then the message
  for (int index = 0; index < 8; ++index) {
    lengths[8 + index] = static_cast<unsigned char>(sealed_ >> (8 * index));
  }
  crypto_onetimeauth_poly1305_update(state, lengths, sizeof lengths);
  std::array<unsigned char, tag_size> tag{};
  crypto_onetimeauth_poly1305_final(state, tag.data());
  finished_ = true;
  return tag;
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
  SecretString plaintext(ciphertext.size() - tag_size + plaintext_spare_capacity, '\0');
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

void check_sealed_body(std::string_view body) {
  if (body.size() < nonce_size) throw InvalidSealedData("sealed body shorter than its nonce");
}

SealedData split_sealed_body(std::string_view body) {
  check_sealed_body(body);
  SealedData sealed;
  sealed.nonce = std::string(body.substr(0, nonce_size));
  sealed.ciphertext = std::string(body.substr(nonce_size));
  return sealed;
}

}  // namespace vault_storage
