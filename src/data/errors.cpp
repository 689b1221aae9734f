#include "data/errors.hpp"

#include <cstddef>
#include <cstdio>

namespace vault_data {

namespace {

// How many bytes a UTF-8 sequence has that starts with lead; 0 for a byte
// that starts none (a continuation byte or an invalid one).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) return 2;
  if ((lead & 0xf0) == 0xe0) return 3;
  if ((lead & 0xf8) == 0xf0) return 4;
  return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of text without a multi-byte sequence that the cut left unfinished
// at its end. Bytes that were invalid before the cut stay as they were.
std::size_t without_cut_sequence(const char* text, std::size_t size) {
  std::size_t start = size;
  while (start > 0 && size - start < 3 && is_continuation(static_cast<unsigned char>(text[start - 1]))) {
    --start;
  }
  if (start == 0) return size;
  const std::size_t lead = start - 1;
  const std::size_t needed = sequence_length(static_cast<unsigned char>(text[lead]));
  return needed > 1 && lead + needed > size ? lead : size;
}

}  // namespace

std::string format_message(const std::string& format, const std::string& first,
                           const std::string& second) {
  // The bounded form cuts long messages; the arguments are taken as C strings,
  // so each ends at its first zero byte.
  char buffer[8192];
  buffer[0] = '\0';
  const int wanted =
      std::snprintf(buffer, sizeof buffer, format.c_str(), first.c_str(), second.c_str());
  if (wanted < static_cast<int>(sizeof buffer)) return std::string(buffer);
  // Cut: the message must still be text a caller can read back.
  return std::string(buffer, without_cut_sequence(buffer, sizeof buffer - 1));
}

}  // namespace vault_data
