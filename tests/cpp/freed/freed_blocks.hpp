#pragma once
// A recording of every block the program frees through operator delete while
// a FreedBlocks is alive on the thread: the bytes each block held at the
// moment it was given back. This test program replaces the global operator
// new and delete (freed_blocks.cpp) to make it.

#include <cstddef>
#include <string_view>

namespace test_support {

class FreedBlocks {
 public:
  FreedBlocks();
  FreedBlocks(const FreedBlocks&) = delete;
  FreedBlocks& operator=(const FreedBlocks&) = delete;
  ~FreedBlocks();

  // Ends the recording early; what was recorded stays readable.
  void stop() noexcept;

  // Whether any freed block held needle.
  bool hold(std::string_view needle) const noexcept;
  std::size_t blocks() const noexcept { return blocks_; }
  std::size_t bytes() const noexcept { return size_; }

  // Called by operator delete for each block while recording.
  void append(const void* block, std::size_t size) noexcept;

 private:
  char* bytes_ = nullptr;  // from malloc, so that recording never records itself
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t blocks_ = 0;
  bool recording_ = true;
};

}  // namespace test_support
