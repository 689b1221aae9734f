#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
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

std::string flip_bit(std::string text, std::size_t byte, int bit) {
  text[byte] = static_cast<char>(text[byte] ^ (1 << bit));
  return text;
}

// One derivation for the whole suite: each one costs 64 MiB of Argon2id.
class KeyDerivation : public testing::Test {
 protected:
  static void SetUpTestSuite() { base_key_.emplace(derive_key(passphrase_, salt_)); }
  static void TearDownTestSuite() { base_key_.reset(); }

  static const DerivedKey& base_key() { return *base_key_; }

  static inline const std::string passphrase_ = "correct horse battery staple";
  static inline const std::string salt_ = "0123456789abcdef";
  static inline std::optional<DerivedKey> base_key_;
};

TEST_F(KeyDerivation, UsesArgon2idWithTheInteractiveLimits) {
  std::array<unsigned char, key_size> expected{};
  ASSERT_EQ(crypto_pwhash(expected.data(), expected.size(), passphrase_.data(), passphrase_.size(),
                          reinterpret_cast<const unsigned char*>(salt_.data()), 2, 67108864,
                          crypto_pwhash_ALG_ARGON2ID13),
            0);
  EXPECT_EQ(key_bytes(base_key()), std::string(expected.begin(), expected.end()));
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
  const DerivedKey key = derive_key(passphrase_, salt_ + "more bytes");
  EXPECT_EQ(key_bytes(key), key_bytes(base_key()));
}

TEST_F(KeyDerivation, AcceptsTheEmptyPassphrase) {
  const DerivedKey key = derive_key("", salt_);
  EXPECT_NE(key_bytes(key), key_bytes(base_key()));
  EXPECT_NE(key_bytes(key), std::string(key_size, '\0'));
}

TEST(KeyDerivationSalt, ShorterThanSixteenBytesIsRefused) {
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
  EXPECT_NE(first, second);
}

}  // namespace
