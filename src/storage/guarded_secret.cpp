#include "storage/guarded_secret.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace vault_storage {

GuardedBytes::GuardedBytes(std::string_view bytes) : size_(bytes.size()) {
  require_sodium();
  // sodium_malloc refuses a block of no bytes on some platforms; one spare byte is harmless.
  block_ = static_cast<unsigned char*>(sodium_malloc(size_ + 1));
  if (block_ == nullptr) throw std::bad_alloc();
  std::memcpy(block_, bytes.data(), size_);
  sodium_mprotect_noaccess(block_);
}

GuardedBytes::GuardedBytes(GuardedBytes&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)), size_(std::exchange(other.size_, 0)) {}

GuardedBytes& GuardedBytes::operator=(GuardedBytes&& other) noexcept {
  if (this != &other) {
    release();
    block_ = std::exchange(other.block_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

GuardedBytes::~GuardedBytes() { release(); }

void GuardedBytes::release() noexcept {
  // sodium_free makes the block writable, wipes it and unmaps it with its guard pages.
  if (block_ != nullptr) sodium_free(block_);
  block_ = nullptr;
}

void GuardedBytes::copy_to(unsigned char* out) const {
  sodium_mprotect_readonly(block_);
  std::memcpy(out, block_, size_);
  sodium_mprotect_noaccess(block_);
}

SecretString GuardedBytes::copy() const {
  SecretString text(size_, '\0');
  copy_to(reinterpret_cast<unsigned char*>(text.data()));
  return text;
}

DerivedKey GuardedKey::use() const {
  std::array<unsigned char, key_size> key{};
  bytes_.copy_to(key.data());
  DerivedKey derived(key, salt_);
  sodium_memzero(key.data(), key.size());
  return derived;
}

}  // namespace vault_storage
