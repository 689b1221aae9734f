#pragma once
// Memory for secrets: passphrases, keys and plaintexts are wiped when released.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <sodium.h>

namespace vault_storage {

// Allocator that wipes every block before giving it back, so a string that
// grows leaves no copies of its earlier contents behind.
template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    sodium_memzero(block, count * sizeof(T));
    std::allocator<T>{}.deallocate(block, count);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const WipingAllocator<U>&) const noexcept { return false; }
};

using WipedBasicString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// A byte string for plaintexts. Besides its heap blocks it also wipes the
// in-object buffer that short strings live in.
class SecretString : public WipedBasicString {
 public:
  using WipedBasicString::WipedBasicString;
  using WipedBasicString::operator=;
  SecretString() = default;
  // Copies of any text; a plaintext that arrives as an ordinary string is the
  // sender's to wipe.
  SecretString(std::string_view text) : WipedBasicString(text.data(), text.size()) {}
  SecretString(const std::string& text) : WipedBasicString(text.data(), text.size()) {}
  SecretString(const SecretString&) = default;
  SecretString(SecretString&&) noexcept = default;
  SecretString& operator=(const SecretString&) = default;
  SecretString& operator=(SecretString&&) noexcept = default;
  // The heap block is wiped as the allocator takes it back; the in-object
  // buffer is wiped too, since it may still hold a short value from before
  // the string grew onto the heap.
  ~SecretString() {
    clear();
    shrink_to_fit();  // an empty string moves back into the in-object buffer
    sodium_memzero(data(), capacity() + 1);
  }

  std::string_view view() const noexcept { return {data(), size()}; }

  friend bool operator==(const SecretString& a, const std::string& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend bool operator==(const std::string& a, const SecretString& b) noexcept { return b == a; }
  friend bool operator!=(const SecretString& a, const std::string& b) noexcept { return !(a == b); }
  friend bool operator!=(const std::string& a, const SecretString& b) noexcept { return !(b == a); }
};

// Wipes the bytes an ordinary string holds (for secrets that arrive as one).
inline void wipe(std::string& text) noexcept {
  sodium_memzero(text.data(), text.capacity());
  text.clear();
}

}  // namespace vault_storage
