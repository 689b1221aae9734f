#pragma once
// How each platform's file system reads a whole file: in pieces into memory
// sized once where the size is known, read on where the file grew since,
// never beyond a bound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "storage/file_system.hpp"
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

// Whole reads read in pieces of this many bytes, so that a follower can
// work on each piece while the next is read.
inline constexpr std::size_t read_piece_size = std::size_t{1} << 20;

// At most max_bytes of a file whose size was expected when it was opened,
// read piece by piece into memory sized once, each piece told to follower
// (where there is one) as it lands, as ReadFollower says. read_some(into,
// room) reads up to room bytes and gives how many, 0 at the end; it throws
// its own errors.
template <class ReadSome>
ReadBuffer read_bounded(std::size_t max_bytes, std::uint64_t expected, ReadSome read_some,
                        ReadFollower* follower = nullptr) {
  ReadBuffer bytes;
  const auto whole = static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, expected));
  // One byte beyond the known size, so that the end shows in a read of its own.
  const auto first_read = static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, expected + 1));
  bytes.reserve(first_read + read_spare_capacity);
  if (first_read >= huge_page_read_size) prefer_huge_pages(bytes.data(), bytes.capacity());
  bytes.resize_unfilled(first_read);
  const auto end_following = [&](bool whole_read) {
    if (follower) std::exchange(follower, nullptr)->read_ended(whole_read);
  };
  std::size_t filled = 0;
  try {
    while (filled < max_bytes) {
      if (filled == bytes.size()) {
        // A file that grew meanwhile is read on, up to max_bytes, into
        // memory that moves.
        end_following(false);
        bytes.resize_unfilled(std::min(max_bytes, std::max<std::size_t>(4096, 2 * filled)));
      }
      const std::size_t room = std::min(bytes.size() - filled, read_piece_size);
      const std::size_t count = read_some(bytes.data() + filled, room);
      if (count == 0) break;
      filled += count;
      if (follower && filled <= whole) follower->landed(bytes.data(), filled, whole);
    }
  } catch (...) {
    end_following(false);
    throw;
  }
  end_following(filled == whole);
  bytes.resize_unfilled(filled);
  bytes.zero_behind(read_spare_capacity);
  return bytes;
}

}  // namespace vault_storage
