#include "storage/sealing.hpp"

#include <sodium.h>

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
