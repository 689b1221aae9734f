#pragma once
// The compact text form: members in ascending byte order of their keys, ", "
// between members and elements, ": " after keys, no line breaks.
//
// The templates append to any string type (std::string, or a buffer that is
// wiped when dropped), so that text holding secrets can be written straight
// into memory that is wiped.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace vault_json {

// Appends the text of value to out.
void write(const Value& value, std::string& out);

// The text of value.
std::string to_text(const Value& value);

// Room for the longest text format_number makes.
using NumberBuffer = char[32];

// The text of a number: integral values up to 2^53 in magnitude as plain
// integers (negative zero as 0); every other finite value in the shortest form
// that reads back to the same double, whole numbers beyond 2^53 with an
// exponent (1e+20, 1.8446744073709552e+19), so that a reader never meets an
// integer beyond 64 bits; NaN and the infinities as null.
std::string_view format_number(double number, NumberBuffer& buffer);

template <class Out>
void write_number(double number, Out& out) {
  NumberBuffer buffer;
  const std::string_view text = format_number(number, buffer);
  out.append(text.data(), text.size());
}

namespace detail {

// The escaped form of the special byte at text[index], into scratch, and how
// many bytes of text it stands for. Only called for bytes that may_need_escape.
std::string_view escape_at(std::string_view text, std::size_t index, char (&scratch)[8],
                           std::size_t& consumed);

// Quote, backslash, control bytes, and the lead byte of U+2028 and U+2029
// (which end lines in script source, so they never appear raw).
inline bool may_need_escape(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\' || byte == 0xe2;
}

// may_need_escape of any of the eight bytes at bytes, all at once.
inline bool any_may_need_escape(const char* bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  const auto has_zero = [](std::uint64_t value) { return ((value - ones) & ~value & highs) != 0; };
  const bool control = ((word - ones * 0x20) & ~word & highs) != 0;
  return control || has_zero(word ^ (ones * '"')) || has_zero(word ^ (ones * '\\')) ||
         has_zero(word ^ (ones * 0xe2));
}

}  // namespace detail

// Appends a quoted, escaped string; runs of bytes that stand as they are go in
// one append each.
template <class Out>
void write_string(std::string_view text, Out& out) {
  out.push_back('"');
  std::size_t unwritten = 0;
  for (std::size_t index = 0; index < text.size();) {
    // Eight bytes at a time through the usual text, which needs no escape.
    if (index + 8 <= text.size() && !detail::any_may_need_escape(text.data() + index)) {
      index += 8;
      continue;
    }
    if (!detail::may_need_escape(static_cast<unsigned char>(text[index]))) {
      ++index;
      continue;
    }
    char scratch[8];
    std::size_t consumed = 1;
    const std::string_view escape = detail::escape_at(text, index, scratch, consumed);
    if (escape.empty()) {  // a lead byte of some other character
      ++index;
      continue;
    }
    out.append(text.data() + unwritten, index - unwritten);
    out.append(escape.data(), escape.size());
    index += consumed;
    unwritten = index;
  }
  // An empty view may have no data at all, which no copy may be handed.
  if (unwritten < text.size()) out.append(text.data() + unwritten, text.size() - unwritten);
  out.push_back('"');
}

}  // namespace vault_json
