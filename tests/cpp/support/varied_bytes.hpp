#pragma once
// A text whose bytes differ from one position to the next, escapes and NULs
// included: a piece sealed, written or read at the wrong place shows.

#include <cstddef>
#include <string>

namespace test_support {

inline std::string varied_bytes(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t index = 0; index < size; ++index) {
    text[index] = static_cast<char>((index * 131 + index / 7) & 0xff);
  }
  return text;
}

}  // namespace test_support
