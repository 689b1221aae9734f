#pragma once
// How each platform's file system reads a whole file: in one read where the
// size is known, read on where the file grew since, never beyond a bound.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "storage/huge_pages.hpp"
#include "storage/read_buffer.hpp"

namespace vault_storage {

// Every whole read leaves at least this many bytes of spare capacity behind
// the bytes it read when the file kept the size it had when it was opened, so
// that a sealed body can be opened where it lies and parsed there by a parser
// that reads ahead.
inline constexpr std::size_t read_spare_capacity = 64;

// From this size on, a whole read's memory asks for huge pages.
inline constexpr std::size_t huge_page_read_size = std::size_t{4} << 20;

// At most max_bytes of a file whose size was expected when it was opened.
// read_some(into, room) reads up to room bytes and gives how many, 0 at the
// end; it throws its own errors.
template <class ReadSome>
ReadBuffer read_bounded(std::size_t max_bytes, std::uint64_t expected, ReadSome read_some) {
  ReadBuffer bytes;
  // One byte beyond the known size, so that the end shows in the second read.
  const auto first_read = static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, expected + 1));
  bytes.reserve(first_read + read_spare_capacity);
  if (first_read >= huge_page_read_size) prefer_huge_pages(bytes.data(), bytes.capacity());
  bytes.resize_unfilled(first_read);
  std::size_t filled = 0;
  while (filled < max_bytes) {
    if (filled == bytes.size()) {
      // A file that grew meanwhile is read on, up to max_bytes.
      bytes.resize_unfilled(std::min(max_bytes, std::max<std::size_t>(4096, 2 * filled)));
    }
    const std::size_t count = read_some(bytes.data() + filled, bytes.size() - filled);
    if (count == 0) break;
    filled += count;
  }
  bytes.resize_unfilled(filled);
  bytes.zero_behind(read_spare_capacity);
  return bytes;
}

}  // namespace vault_storage
