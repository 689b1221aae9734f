#include "storage/base64.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <string>

#include "storage/sealing.hpp"

namespace {

using vault_base_64::Base64DecodeError;
using vault_base_64::decode;
using vault_base_64::encode;

using namespace std::string_literals;

struct Encoding {
  std::string bytes;
  std::string text;
};

const Encoding encodings[] = {
    {"", ""},
    {"A", "QQ=="},
    {"AB", "QUI="},
    {"ABC", "QUJD"},
    {"ABCD", "QUJDRA=="},
    {"\xFF\x00"s, "/wA="},
    {"\xFB\xFF\xBF", "+/+/"},
    {"\0\0\0"s, "AAAA"},
};

TEST(Base64Encode, GivesCanonicalPaddedText) {
  for (const auto& [bytes, text] : encodings) {
    SCOPED_TRACE(text);
    EXPECT_EQ(encode(bytes), text);
  }
}

TEST(Base64Decode, ReadsCanonicalText) {
  for (const auto& [bytes, text] : encodings) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decode(text), bytes);
  }
}

TEST(Base64Decode, AcceptsPadsAfterACompleteQuadAndDropsSurplusBits) {
  const Encoding lenient[] = {
      {"ABC", "QUJD="},
      {"ABC", "QUJD=="},
      {"A", "QR=="},   // the low 4 bits of R are not zero
      {"AB", "QUJ="},  // the low 2 bits of J are not zero
  };
  for (const auto& [bytes, text] : lenient) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decode(text), bytes);
  }
}

std::string invalid_length(int data_characters) {
  return "Invalid base64-encoded string: number of data characters (" +
         std::to_string(data_characters) + ") cannot be 1 more than a multiple of 4";
}

// The message of the Base64DecodeError that decode throws, or a note that it threw none.
std::string decode_failure(const std::string& text) {
  try {
    const std::string bytes = decode(text);
    return "decoded without error to " + std::to_string(bytes.size()) + " bytes";
  } catch (const Base64DecodeError& failure) {
    return failure.what();
  }
}

struct DecodeFault {
  std::string text;
  std::string message;
};

TEST(Base64Decode, NamesTheFirstFaultInItsFixedOrder) {
  const DecodeFault faults[] = {
      // The leading pad is checked before anything else.
      {"=", "Leading padding not allowed"},
      {"=QQ=", "Leading padding not allowed"},
      {"=\n", "Leading padding not allowed"},
      // Input that ends inside a quad.
      {"QQ", "Incorrect padding"},
      {"QUI", "Incorrect padding"},
      {"QQ=", "Incorrect padding"},
      {"Q", invalid_length(1)},
      {"Q=", invalid_length(1)},  // a pad at quad position 1 is not counted
      {"QUJDR", invalid_length(5)},
      {"QUJDQUJDR", invalid_length(9)},
      // Anything after completed padding, even a byte outside the alphabet.
      {"QQ===", "Excess data after padding"},
      {"QQ==QQ==", "Excess data after padding"},
      {"QUI==", "Excess data after padding"},
      {"QQ==\n", "Excess data after padding"},
      // An alphabet character after any pad.
      {"QQ=x", "Discontinuous padding not allowed"},
      {"QUJD=QQ==", "Discontinuous padding not allowed"},
      {"Q=Q=", "Discontinuous padding not allowed"},
      // Bytes outside the alphabet; this check comes before the discontinuity check.
      {"QQ=\n", "Only base64 data is allowed"},
      {"QQ\n==", "Only base64 data is allowed"},
      {"QQ\r\n", "Only base64 data is allowed"},
      {"QQ =", "Only base64 data is allowed"},
      {"-_==", "Only base64 data is allowed"},
      {"QQ\0="s, "Only base64 data is allowed"},
      {"QQ\x80=", "Only base64 data is allowed"},
      {"QQ\xFF=", "Only base64 data is allowed"},
  };
  for (const auto& [text, message] : faults) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(decode_failure(text), message);
  }
}

// The decoder's rules one character at a time, as plainly as they can be
// written: the yardstick for the decoder's faster loop over whole quads.
std::string reference_decode(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  if (text.empty()) return "ok:";
  if (text[0] == '=') return "Leading padding not allowed";
  int position = 0;
  int pads = 0;
  unsigned leftover = 0;
  bool padding = false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '=') {
      padding = true;
      if (position >= 2 && position + ++pads >= 4) {
        return index + 1 < text.size() ? "Excess data after padding" : "ok:" + bytes;
      }
      continue;
    }
    const auto found = alphabet.find(text[index]);
    if (found == std::string::npos) return "Only base64 data is allowed";
    if (padding) return "Discontinuous padding not allowed";
    const auto value = static_cast<unsigned>(found);
    pads = 0;
    if (position == 1) bytes += static_cast<char>((leftover << 2) | (value >> 4));
    if (position == 2) bytes += static_cast<char>((leftover << 4) | (value >> 2));
    if (position == 3) bytes += static_cast<char>((leftover << 6) | value);
    leftover = value & (position == 1 ? 0x0F : position == 2 ? 0x03 : 0x3F);
    position = (position + 1) % 4;
  }
  if (position == 1) return invalid_length(static_cast<int>(bytes.size() / 3 * 4 + 1));
  if (position != 0) return "Incorrect padding";
  return "ok:" + bytes;
}

std::string decode_outcome(const std::string& text) {
  try {
    return "ok:" + decode(text);
  } catch (const Base64DecodeError& failure) {
    return failure.what();
  }
}

// The encoder's bit accumulator, one character at a time.
std::string reference_encode(const std::string& bytes) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::uint32_t accumulator = 0;
  int pending = 0;
  for (const char byte : bytes) {
    accumulator = (accumulator << 8) | static_cast<unsigned char>(byte);
    for (pending += 8; pending >= 6; pending -= 6) text += alphabet[(accumulator >> (pending - 6)) & 63];
  }
  if (pending == 2) text += alphabet[(accumulator & 0x3) << 4] + std::string("==");
  if (pending == 4) text += alphabet[(accumulator & 0xF) << 2] + std::string("=");
  return text;
}

TEST(Base64Decode, AgreesWithTheRulesOnDamagedTexts) {
  // Valid texts with a few characters replaced, inserted or dropped, so that
  // pads and faults land in every position of a quad, after long clean runs too.
  std::mt19937 random(20240611);
  const std::string replacements = "====A/+\n-_ \x80\xFF";
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 40, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::string text = encode(bytes);
    ASSERT_EQ(text, reference_encode(bytes));
    for (int change = static_cast<int>(random() % 4); change > 0 && !text.empty(); --change) {
      const std::size_t where = random() % text.size();
      const char other = replacements[random() % replacements.size()];
      switch (random() % 4) {
        case 0: text[where] = other; break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(where), other); break;
        case 2: text.erase(where, 1); break;
        default: text.resize(where); break;
      }
    }
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(decode_outcome(text), reference_decode(text));
  }
}

TEST(Base64Decode, ErrorIsARuntimeError) {
  EXPECT_THROW(decode("Q"), std::runtime_error);
}

TEST(Base64, RoundTripsRandomBytesWithNuls) {
  vault_storage::require_sodium();
  for (std::size_t size = 0; size <= 200; ++size) {
    std::string bytes(size, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    if (size > 2) bytes[size / 2] = '\0';
    SCOPED_TRACE(size);
    const std::string text = encode(bytes);
    EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
    EXPECT_EQ(decode(text), bytes);
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  EXPECT_EQ(decode(encode(bytes)), bytes);
}

}  // namespace
