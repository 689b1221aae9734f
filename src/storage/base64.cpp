#include "storage/base64.hpp"

#include <array>
#include <cstdint>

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

constexpr std::array<std::uint8_t, 256> decode_table = make_decode_table();

std::string invalid_length_message(std::size_t bytes_output) {
  const std::size_t data_characters = bytes_output / 3 * 4 + 1;
  return "Invalid base64-encoded string: number of data characters (" +
         std::to_string(data_characters) + ") cannot be 1 more than a multiple of 4";
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::uint32_t accumulator = 0;
  int pending_bits = 0;
  for (const char byte : bytes) {
    accumulator = (accumulator << 8) | static_cast<unsigned char>(byte);
    pending_bits += 8;
    while (pending_bits >= 6) {
      text += alphabet[(accumulator >> (pending_bits - 6)) & 63];
      pending_bits -= 6;
    }
  }
  if (pending_bits == 2) {
    text += alphabet[(accumulator & 0x3) << 4];
    text += "==";
  } else if (pending_bits == 4) {
    text += alphabet[(accumulator & 0xF) << 2];
    text += pad;
  }
  return text;
}

std::string decode(std::string_view text) {
  std::string bytes;
  if (text.empty()) return bytes;
  if (text.front() == pad) throw Base64DecodeError("Leading padding not allowed");
  bytes.reserve(text.size() / 4 * 3 + 2);

  int quad_position = 0;
  unsigned leftover = 0;
  bool padding_started = false;
  int pad_count = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const auto character = static_cast<unsigned char>(text[index]);
    if (character == pad) {
      padding_started = true;
      if (quad_position >= 2) {
        ++pad_count;
        if (quad_position + pad_count >= 4) {
          if (index + 1 < text.size()) throw Base64DecodeError("Excess data after padding");
          return bytes;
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
        bytes += static_cast<char>((leftover << 2) | (value >> 4));
        leftover = value & 0x0F;
        quad_position = 2;
        break;
      case 2:
        bytes += static_cast<char>((leftover << 4) | (value >> 2));
        leftover = value & 0x03;
        quad_position = 3;
        break;
      default:
        bytes += static_cast<char>((leftover << 6) | value);
        leftover = 0;
        quad_position = 0;
        break;
    }
  }
  if (quad_position == 1) throw Base64DecodeError(invalid_length_message(bytes.size()));
  if (quad_position != 0) throw Base64DecodeError("Incorrect padding");
  return bytes;
}

}  // namespace vault_base_64
