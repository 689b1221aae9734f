/*
 * Checks random passwords for their length, the bytes they are made of and how often each byte
 * comes up. The draws cannot be seeded here, so the statistical tests use samples large enough
 * that a chance failure is practically impossible. The edge cases fix an order of checks: an empty
 * population gives an empty password even for a size that would otherwise be refused.
 */
#include "storage/password_generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using namespace std::string_literals;
using vault_storage::random_password;
using vault_storage::SizeOutOfRange;

// Compares bytes, not characters, and finds NUL too, because a string_view carries its length. An
// empty password passes, so callers check the size separately.
bool drawn_from(std::string_view password, std::string_view population) {
  return std::all_of(password.begin(), password.end(),
                     [&](char byte) { return population.find(byte) != std::string_view::npos; });
}

TEST(RandomPassword, IsEmptyForNoSizeOrNoPopulation) {
  const struct {
    std::uint32_t size;
    // The last row is the telling one: 4294967295 is over the size limit, yet nothing is thrown,
    // because there is nothing to draw from.
    std::string population;
  } cases[] = {{0, "abc"}, {12, ""}, {0, ""}, {4294967295u, ""}};
  for (const auto& [size, population] : cases) {
    SCOPED_TRACE(size);
    EXPECT_EQ(random_password(size, population), "");
  }
}

TEST(RandomPassword, OfASingleCharacterRepeatsIt) {
  EXPECT_EQ(random_password(5, "x"), "xxxxx");
}

TEST(RandomPassword, HasTheSizeAndOnlyPopulationCharacters) {
  const vault_storage::SecretString password = random_password(1000, "ab");
  EXPECT_EQ(password.size(), 1000u);
  EXPECT_TRUE(drawn_from(password, "ab")) << password.view();
  // In 1000 even draws from two letters, one of them stays away with a chance of about 2 to the
  // power of -999.
  EXPECT_NE(password.find('a'), std::string::npos);
  EXPECT_NE(password.find('b'), std::string::npos);
}

TEST(RandomPassword, EveryPopulationByteIsACandidate) {
  // NUL and the two bytes of a UTF-8 character are candidates like any other byte.
  const std::string population = "\0z\xC3\xA9"s;
  // With four candidates, a given byte is missed by all 2000 draws with a chance of 0.75 to the
  // power of 2000. The sets below therefore differ only if a byte is left out or a foreign one
  // gets in.
  const vault_storage::SecretString password = random_password(2000, population);
  ASSERT_EQ(password.size(), 2000u);
  EXPECT_EQ(std::set<char>(password.begin(), password.end()),
            std::set<char>(population.begin(), population.end()));
}

TEST(RandomPassword, RepeatedCharactersAreDrawnMoreOften) {
  // The population is not reduced to distinct characters: "aab" has three places to draw from, two
  // of them 'a', so about 20000 'a' and 10000 'b' are expected.
  const vault_storage::SecretString password = random_password(30000, "aab");
  const auto a = std::count(password.begin(), password.end(), 'a');
  const auto b = std::count(password.begin(), password.end(), 'b');
  EXPECT_EQ(a + b, 30000);
  // Expected 2:1; the bounds lie more than six standard deviations out.
  EXPECT_GT(a, 1.8 * b);
  // As a + b is 30000, the two bounds keep b between roughly 9375 and 10714; one standard
  // deviation is about 82.
  EXPECT_LT(a, 2.2 * b);
}

TEST(RandomPassword, PasswordsDiffer) {
  const std::string population = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Two equal passwords would be a chance of 1 in 36 to the power of 32.
  EXPECT_NE(random_password(32, population), random_password(32, population));
}

TEST(RandomPassword, MillionCharactersWork) {
  const std::string population = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const vault_storage::SecretString password = random_password(1000000, population);
  EXPECT_EQ(password.size(), 1000000u);
  EXPECT_TRUE(drawn_from(password, population));
}

TEST(RandomPassword, SizeAboveTheLimitIsOutOfRange) {
  // The first size is the smallest one refused, 16777217; the second is the largest a 32-bit size
  // can hold.
  for (const std::uint32_t size : {vault_storage::max_password_size + 1, 4294967295u}) {
    SCOPED_TRACE(size);
    try {
      (void)random_password(size, "ab");
      ADD_FAILURE() << "no SizeOutOfRange";
    } catch (const SizeOutOfRange& error) {
      EXPECT_STREQ(error.what(), "password size exceeds 16777216");
    }
  }
  // Callers that know just the standard exception can catch this one as well.
  EXPECT_THROW((void)random_password(4294967295u, "ab"), std::out_of_range);
}

}  // namespace
