#include "storage/base64.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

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
