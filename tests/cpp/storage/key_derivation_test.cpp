/*
 * Pins derive_key to known outputs and checks how passphrase and salt shape the key: equal inputs
 * agree, one flipped bit changes it, and a salt must have sixteen bytes, of which any surplus is
 * ignored. The fixture derives one base key that its tests compare against. The tests for short
 * salts and random_salt stand outside the fixture because they need no such key.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/sealing.hpp"

namespace {

using vault_storage::derive_key;
using vault_storage::DerivedKey;
using vault_storage::key_size;

std::string key_bytes(const DerivedKey& key) {
  return std::string(reinterpret_cast<const char*>(key.key()), key_size);
}

std::string hex_of(const DerivedKey& key) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : key_bytes(key)) {
    // Where char is signed, a byte such as CD is negative and would give a negative index; the
    // cast makes it 205, which yields c and d.
    hex.push_back(digits[static_cast<unsigned char>(byte) >> 4]);
    hex.push_back(digits[static_cast<unsigned char>(byte) & 0x0f]);
  }
  return hex;
}

// The text is taken by value, so the shared constants stay unchanged.
std::string flip_bit(std::string text, std::size_t byte, int bit) {
  text[byte] = static_cast<char>(text[byte] ^ (1 << bit));
  return text;
}

// One derivation for the whole suite: each one costs 64 MiB of Argon2id.
class KeyDerivation : public testing::Test {
 protected:
  static void SetUpTestSuite() { base_key_.emplace(derive_key(passphrase_, salt_)); }
  static void TearDownTestSuite() { base_key_.reset(); }

  // Valid only between suite setup and teardown, while the optional holds a key.
  static const DerivedKey& base_key() { return *base_key_; }

  static inline const std::string passphrase_ = "correct horse battery staple";
  static inline const std::string salt_ = "0123456789abcdef";
  static inline std::optional<DerivedKey> base_key_;
};

// Known answers of Argon2id v1.3 with 2 passes over 64 MiB in one lane, worked
// out once outside this code (the first also by the reference argon2 tool).
TEST_F(KeyDerivation, GivesTheKnownArgon2idKey) {
  EXPECT_EQ(hex_of(base_key()), "cdb454754c3db33d45695237b0a4316be8834f7e7221f65293fca548e4eb68ff");
  EXPECT_EQ(base_key().salt(), salt_);
}

TEST_F(KeyDerivation, SameInputsGiveTheSameKey) {
  EXPECT_EQ(key_bytes(derive_key(passphrase_, salt_)), key_bytes(base_key()));
}

TEST_F(KeyDerivation, OneFlippedBitGivesAnotherKey) {
  const struct {
    const char* changed;
    std::string passphrase;
    std::string salt;
  } variants[] = {
      {"passphrase", flip_bit(passphrase_, 0, 0), salt_},
      {"first salt byte", passphrase_, flip_bit(salt_, 0, 7)},
      {"last salt byte", passphrase_, flip_bit(salt_, 15, 0)},
  };
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.changed);
    EXPECT_NE(key_bytes(derive_key(variant.passphrase, variant.salt)), key_bytes(base_key()));
  }
}

TEST_F(KeyDerivation, OnlyTheFirstSixteenSaltBytesCount) {
  // The salt is 26 bytes long here, and the last 10 must have no effect.
  const DerivedKey key = derive_key(passphrase_, salt_ + "more bytes");
  EXPECT_EQ(key_bytes(key), key_bytes(base_key()));
}

TEST_F(KeyDerivation, AcceptsTheEmptyPassphrase) {
  const DerivedKey key = derive_key("", salt_);
  EXPECT_EQ(hex_of(key), "f86580ba5808b9bac61e840d1daca75c825763406013fd0234748c74d30119e9");
}

TEST(KeyDerivationSalt, ShorterThanSixteenBytesIsRefused) {
  // Fifteen is the longest length that is still refused.
  for (const std::string& salt : {std::string(), std::string("short"), std::string(15, 'x')}) {
    SCOPED_TRACE(salt.size());
    EXPECT_THROW((void)derive_key("passphrase", salt), vault_storage::InvalidSalt);
  }
}

TEST(RandomSalt, IsSixteenFreshBytes) {
  const std::string first = vault_storage::random_salt();
  const std::string second = vault_storage::random_salt();
  EXPECT_EQ(first.size(), vault_storage::salt_size);
  EXPECT_EQ(second.size(), vault_storage::salt_size);
  // Two random 16-byte salts are equal with a chance of 1 in 2^128, so a match means they are not
  // random.
  EXPECT_NE(first, second);
}

}  // namespace
