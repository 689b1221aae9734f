#pragma once
// Secrets kept across calls live in libsodium's guarded heap (sodium_malloc):
// guard pages around the block, locked against swapping, wiped when freed,
// and readable only while a use of them runs.

#include <cstddef>
#include <string>
#include <string_view>

#include "storage/key_derivation.hpp"
#include "storage/secret.hpp"

namespace vault_storage {

// Bytes in one guarded block, inaccessible between uses. Move-only; the block
// is wiped and freed when the object goes.
class GuardedBytes {
 public:
  explicit GuardedBytes(std::string_view bytes);
  GuardedBytes(GuardedBytes&& other) noexcept;
  GuardedBytes& operator=(GuardedBytes&& other) noexcept;
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  ~GuardedBytes();

  std::size_t size() const noexcept { return size_; }
  // A wiped copy for the length of one use.
  SecretString copy() const;
  // Copies the bytes into out, which holds size() bytes.
  void copy_to(unsigned char* out) const;

 private:
  void release() noexcept;

  unsigned char* block_ = nullptr;
  std::size_t size_ = 0;
};

// A derived key in guarded memory, with the salt it was derived with (no
// secret, so kept as it is).
class GuardedKey {
 public:
  explicit GuardedKey(const DerivedKey& key) : bytes_(as_bytes(key)), salt_(key.salt()) {}

  const std::string& salt() const noexcept { return salt_; }
  // The key as the sealing functions take it; its bytes are wiped when the
  // copy goes, so it lives only as long as one call's work.
  DerivedKey use() const;

 private:
  static std::string_view as_bytes(const DerivedKey& key) {
    return {reinterpret_cast<const char*>(key.key()), key_size};
  }

  GuardedBytes bytes_;
  std::string salt_;
};

}  // namespace vault_storage
