#include "storage/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace vault_base_64 {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char pad = '=';
constexpr std::uint8_t not_base64 = 64;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = not_base64;
  for (std::size_t index = 0; index < alphabet.size(); ++index) {
    table[static_cast<unsigned char>(alphabet[index])] = static_cast<std::uint8_t>(index);
  }
  return table;
}

// The two characters of every 12-bit value, so that a group of three bytes
// takes two look-ups instead of four.
constexpr std::array<char, 4096 * 2> make_pair_table() {
  std::array<char, 4096 * 2> table{};
  for (std::size_t value = 0; value < 4096; ++value) {
    table[2 * value] = alphabet[value >> 6];
    table[2 * value + 1] = alphabet[value & 63];
  }
  return table;
}

constexpr std::array<char, 4096 * 2> pair_table = make_pair_table();

// The pad maps to not_base64 like every byte outside the alphabet, so the fast
// loop below leaves every quad that holds one to the exact rules.
constexpr std::array<std::uint8_t, 256> decode_table = make_decode_table();

std::string invalid_length_message(std::size_t bytes_output) {
  const std::size_t data_characters = bytes_output / 3 * 4 + 1;
  return "Invalid base64-encoded string: number of data characters (" +
         std::to_string(data_characters) + ") cannot be 1 more than a multiple of 4";
}

unsigned char byte_at(std::string_view text, std::size_t index) {
  return static_cast<unsigned char>(text[index]);
}

// Decodes whole quads of alphabet characters from the start of text into out;
// stops at the first quad that holds anything else. Returns the characters read.
std::size_t decode_plain_quads(std::string_view text, char*& out) {
  std::size_t index = 0;
  for (; index + 4 <= text.size(); index += 4) {
    const unsigned a = decode_table[byte_at(text, index)];
    const unsigned b = decode_table[byte_at(text, index + 1)];
    const unsigned c = decode_table[byte_at(text, index + 2)];
    const unsigned d = decode_table[byte_at(text, index + 3)];
    if ((a | b | c | d) & not_base64) break;
    const unsigned group = (a << 18) | (b << 12) | (c << 6) | d;
    out[0] = static_cast<char>(group >> 16);
    out[1] = static_cast<char>(group >> 8);
    out[2] = static_cast<char>(group);
    out += 3;
  }
  return index;
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string text((bytes.size() + 2) / 3 * 4, pad);
  char* out = text.data();
  std::size_t index = 0;
  for (; index + 3 <= bytes.size(); index += 3) {
    const unsigned group = (unsigned{byte_at(bytes, index)} << 16) |
                           (unsigned{byte_at(bytes, index + 1)} << 8) | byte_at(bytes, index + 2);
    std::memcpy(out, &pair_table[2 * (group >> 12)], 2);
    std::memcpy(out + 2, &pair_table[2 * (group & 0xFFF)], 2);
    out += 4;
  }
  // One or two bytes left: two or three characters, the pads already in place.
  const std::size_t left = bytes.size() - index;
  if (left > 0) {
    const unsigned first = byte_at(bytes, index);
    const unsigned second = left == 2 ? byte_at(bytes, index + 1) : 0;
    out[0] = alphabet[first >> 2];
    out[1] = alphabet[((first & 0x3) << 4) | (second >> 4)];
    if (left == 2) out[2] = alphabet[(second & 0xF) << 2];
  }
  return text;
}

std::string decode(std::string_view text) {
  std::string bytes;
  if (text.empty()) return bytes;
  if (text.front() == pad) throw Base64DecodeError("Leading padding not allowed");
  // Every four characters give at most three bytes; the size is set at the end.
  bytes.resize(text.size() / 4 * 3 + 2);
  char* const begin = bytes.data();
  char* out = begin;
  const auto finish = [&] {
    bytes.resize(static_cast<std::size_t>(out - begin));
    return std::move(bytes);
  };

  // The exact rules from the first quad that is not four alphabet characters,
  // in the state they have at any quad boundary before a pad or a fault.
  int quad_position = 0;
  unsigned leftover = 0;
  bool padding_started = false;
  int pad_count = 0;
  for (std::size_t index = decode_plain_quads(text, out); index < text.size(); ++index) {
    const auto character = byte_at(text, index);
    if (character == pad) {
      padding_started = true;
      if (quad_position >= 2) {
        ++pad_count;
        if (quad_position + pad_count >= 4) {
          if (index + 1 < text.size()) throw Base64DecodeError("Excess data after padding");
          return finish();
        }
      }
      continue;
    }
    const unsigned value = decode_table[character];
    if (value == not_base64) throw Base64DecodeError("Only base64 data is allowed");
    if (padding_started) throw Base64DecodeError("Discontinuous padding not allowed");
    pad_count = 0;
    switch (quad_position) {
      case 0:
        leftover = value;
        quad_position = 1;
        break;
      case 1:
        *out++ = static_cast<char>((leftover << 2) | (value >> 4));
        leftover = value & 0x0F;
        quad_position = 2;
        break;
      case 2:
        *out++ = static_cast<char>((leftover << 4) | (value >> 2));
        leftover = value & 0x03;
        quad_position = 3;
        break;
      default:
        *out++ = static_cast<char>((leftover << 6) | value);
        leftover = 0;
        quad_position = 0;
        break;
    }
  }
  if (quad_position == 1) {
    throw Base64DecodeError(invalid_length_message(static_cast<std::size_t>(out - begin)));
  }
  if (quad_position != 0) throw Base64DecodeError("Incorrect padding");
  return finish();
}

}  // namespace vault_base_64
