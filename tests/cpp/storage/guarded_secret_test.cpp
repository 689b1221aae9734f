// Secrets kept in libsodium's guarded heap give back exactly what they hold,
// move without copying, and the key keeps its salt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "storage/guarded_secret.hpp"
#include "support/quick_keys.hpp"

namespace {

using vault_storage::GuardedBytes;
using vault_storage::GuardedKey;

TEST(GuardedBytes, CopiesGiveBackTheBytesOfAnyLength) {
  for (const std::string bytes : {std::string(), std::string("passphrase"), std::string(5000, '\x7f'),
                                  std::string("with\0nul", 8)}) {
    const GuardedBytes guarded(bytes);
    EXPECT_EQ(guarded.size(), bytes.size());
    EXPECT_EQ(guarded.copy().view(), bytes);
  }
}

TEST(GuardedBytes, AMoveHandsTheBlockOverAndLeavesNothingBehind) {
  GuardedBytes first("secret");
  GuardedBytes second(std::move(first));
  EXPECT_EQ(first.size(), 0u);  // NOLINT: the moved-from state is part of the contract
  EXPECT_EQ(second.copy().view(), "secret");
  GuardedBytes third("other");
  third = std::move(second);
  EXPECT_EQ(third.copy().view(), "secret");
}

TEST(GuardedKey, UseGivesTheSameKeyAndSaltItWasMadeFrom) {
  const vault_storage::DerivedKey key = test_support::fixed_key(9, std::string(16, 'q'));
  const GuardedKey guarded(key);
  EXPECT_EQ(guarded.salt(), key.salt());
  const vault_storage::DerivedKey used = guarded.use();
  EXPECT_EQ(used.salt(), key.salt());
  EXPECT_EQ(std::memcmp(used.key(), key.key(), vault_storage::key_size), 0);
}

}  // namespace
