#include "freed/freed_blocks.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace test_support {
namespace {

thread_local FreedBlocks* active = nullptr;

// A separator that no secret of the tests holds, so that a needle cannot be
// found across the end of one block and the start of the next.
constexpr std::string_view separator{"\0\xff\0\xff", 4};

void record(void* block) noexcept {
  if (block && active) active->append(block, ::malloc_usable_size(block));
}

// Blocks are handed out zeroed up to their usable size, so that what a
// block holds when it is freed was written while it was in use, never left
// over from an earlier use that was recorded or not.
void* zeroed(std::size_t size) noexcept {
  void* block = std::malloc(size ? size : 1);
  if (block) std::memset(block, 0, ::malloc_usable_size(block));
  return block;
}

void* allocate(std::size_t size) {
  if (void* block = zeroed(size)) return block;
  throw std::bad_alloc();
}

}  // namespace

FreedBlocks::FreedBlocks() { active = this; }

FreedBlocks::~FreedBlocks() {
  stop();
  std::free(bytes_);
}

void FreedBlocks::stop() noexcept {
  if (active == this) active = nullptr;
  recording_ = false;
}

bool FreedBlocks::hold(std::string_view needle) const noexcept {
  return std::string_view(bytes_, size_).find(needle) != std::string_view::npos;
}

void FreedBlocks::append(const void* block, std::size_t size) noexcept {
  if (!recording_) return;
  const std::size_t needed = size_ + size + separator.size();
  if (needed > capacity_) {
    const std::size_t capacity = needed * 2;
    char* grown = static_cast<char*>(std::realloc(bytes_, capacity));
    if (!grown) std::abort();  // a recording with gaps would prove nothing
    bytes_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(bytes_ + size_, block, size);
  std::memcpy(bytes_ + size_ + size, separator.data(), separator.size());
  size_ = needed;
  ++blocks_;
}

}  // namespace test_support

// Every allocation of the program comes from malloc, so that each block's
// size is known when it is freed.
void* operator new(std::size_t size) { return test_support::allocate(size); }
void* operator new[](std::size_t size) { return test_support::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return test_support::zeroed(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return test_support::zeroed(size); }

void operator delete(void* block) noexcept {
  test_support::record(block);
  std::free(block);
}
void operator delete[](void* block) noexcept {
  test_support::record(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete[](block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete[](block); }
