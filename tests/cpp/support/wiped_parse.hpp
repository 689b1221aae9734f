#pragma once
// The check that a parse's wipe leaves none of its strings readable, for a
// text whose member "a" is "secret" and whose member "z" is an array of two
// strings, the second "last one".

#include <vector>

#include <gtest/gtest.h>

#include "json/reader.hpp"

namespace test_support {

inline void expect_wipe_leaves_no_string(vault_json::ParsedText& parsed) {
  const vault_json::Element first = *vault_json::member(parsed.root(), "a");
  const std::vector<vault_json::Element> last =
      vault_json::elements(*vault_json::member(parsed.root(), "z"));
  ASSERT_EQ(last.size(), 2u);
  ASSERT_EQ(vault_json::as_string(first), "secret");
  ASSERT_EQ(vault_json::as_string(last[1]), "last one");
  parsed.wipe_strings();
  // Keys are wiped as well, so the elements are kept from before.
  EXPECT_EQ(vault_json::as_string(first), "");
  EXPECT_EQ(vault_json::as_string(last[1]), "");
}

}  // namespace test_support
