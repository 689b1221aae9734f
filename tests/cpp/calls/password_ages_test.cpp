// When each entry's password was set, read from the log in one pass: an
// edit that keeps the password keeps its age, a rename carries it, a removal
// and a new add of the same password keep it; a new password starts a new age.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "calls/calls_fixture.hpp"
#include "calls/vault/vault.hpp"

namespace {

using test_support::CallsTest;
using vault_calls::Vault;
using vault_data::Plaintext;

constexpr vault_calls::VaultLifetimes lifetimes{std::chrono::minutes(5), std::chrono::minutes(60)};

class PasswordAgesTest : public CallsTest {
 protected:
  PasswordAgesTest() { clock = test_support::StepClock(10'000, 10); }

  std::map<std::string, vault_data::Timestamp> ages(Vault& vault) {
    std::map<std::string, vault_data::Timestamp> set;
    for (const vault_calls::PasswordAge& age : vault.password_ages()) {
      EXPECT_EQ(vault.get(std::string(age.name.view()))->properties.at("password"), age.password);
      set[std::string(age.name.view())] = age.set;
    }
    return set;
  }

  // The time of the index-th log record of name.
  static vault_data::Timestamp record_time(Vault& vault, const std::string& name, std::size_t index) {
    return vault.history(name).at(index).time;
  }
};

vault_calls::EntryChanges password_change(const char* password) {
  return {std::nullopt, Plaintext(password), std::nullopt};
}

TEST_F(PasswordAgesTest, OnlyANewPasswordStartsANewAge) {
  const auto vault = Vault::create(context, "db", "pass", lifetimes);
  for (const char* name : {"kept", "changed", "renamed", "readded", "replaced"}) {
    vault->add(vault_calls::make_entry(name, "user", std::string(name) + "-pw", ""));
  }
  vault->edit("kept", {Plaintext("other user"), std::nullopt, Plaintext("notes")});
  vault->edit("kept", password_change("kept-pw"));  // the same password given again
  vault->edit("changed", password_change("new"));
  vault->edit("changed", {std::nullopt, std::nullopt, Plaintext("notes")});
  vault->rename("renamed", "moved");
  vault->remove("readded");
  vault->add(vault_calls::make_entry("readded", "user", "readded-pw", ""));
  vault->remove("replaced");
  vault->add(vault_calls::make_entry("replaced", "user", "other-pw", ""));

  const auto set = ages(*vault);
  ASSERT_EQ(set.size(), 5u);
  EXPECT_EQ(set.at("kept"), record_time(*vault, "kept", 0));
  EXPECT_EQ(set.at("changed"), record_time(*vault, "changed", 1));
  EXPECT_EQ(set.at("moved"), record_time(*vault, "renamed", 0));
  EXPECT_EQ(set.at("readded"), record_time(*vault, "readded", 0));
  EXPECT_EQ(set.at("replaced"), record_time(*vault, "replaced", 2));
}

TEST_F(PasswordAgesTest, ARestoredOldPasswordIsSetAtTheRestore) {
  const auto vault = Vault::create(context, "db", "pass", lifetimes);
  vault->add(vault_calls::make_entry("mail", "me", "first", ""));
  vault->edit("mail", password_change("second"));
  vault->restore("mail", vault->history("mail").at(0).id);
  EXPECT_EQ(ages(*vault).at("mail"), record_time(*vault, "mail", 2));
}

}  // namespace
