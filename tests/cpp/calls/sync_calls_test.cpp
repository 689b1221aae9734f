// Synchronisation between devices, driven through the calls the way a client
// would, with changes the scripts cannot make (a removal) made on the model.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/calls_fixture.hpp"
#include "data/persistence.hpp"
#include "storage/base64.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"
#include "sync/log_fixtures.hpp"
#include "calls/sync_calls.hpp"

namespace {

using test_support::CallsTest;
using test_support::read_file;

constexpr const char* pushed = R"({"passphrase_conflict": false, "push_pending": true, "status": "success"})";
constexpr const char* settled =
    R"({"passphrase_conflict": false, "push_pending": false, "status": "success"})";
constexpr const char* conflict =
    R"({"passphrase_conflict": true, "push_pending": false, "status": "error"})";

class SyncCalls : public CallsTest {
 protected:
  // Documents keep whole microseconds, so every change must fall in a later one
  // for the order of changes to survive a save.
  SyncCalls() { clock = test_support::StepClock(10'000, 10); }

  // Merges the current copy of from into into, as a client carrying the two
  // transport texts would.
  std::string pull(const std::string& into, const std::string& from, const char* passphrase = "pass",
                   const char* remote_passphrase = "pass") {
    return vault_calls::merge_db(context, into, passphrase, remote_passphrase,
                                vault_calls::fetch_salt(context, from),
                                vault_calls::fetch_encrypted(context, from));
  }

  void add(const std::string& name, const std::string& entry, const std::string& password) {
    const std::string answer = vault_calls::create_entry(
        context, name, "pass", R"({"entry_name": ")" + entry + R"(", "password": ")" + password + "\"}");
    ASSERT_NE(answer.find(R"("status": "success")"), std::string::npos) << answer;
  }

  // Applies a change to the document directly, then saves it as the calls do.
  template <typename Change>
  void change_model(const std::string& name, Change change) {
    const vault_storage::SealedFile file = context.file_of(name);
    const vault_storage::DerivedKey key = context.derive("pass", file.read_salt());
    vault_data::Database database = vault_data::load(file, key, clock);
    change(database);
    vault_data::save(database, file, key, clock);
  }

  // Entry name to properties, as the model holds them after a load.
  std::map<std::string, vault_data::Properties> contents(const std::string& name) {
    const vault_storage::SealedFile file = context.file_of(name);
    return sync_fixtures::contents_of(
        vault_data::load(file, context.derive("pass", file.read_salt()), clock));
  }
};

TEST_F(SyncCalls, TwoDevicesThatEditIndependentlyEndWithTheSameEntries) {
  ASSERT_TRUE(vault_calls::create_db(context, "/laptop", "pass"));
  add("/laptop", "mail", "m0");
  add("/laptop", "bank", "b0");
  add("/laptop", "shop", "s0");
  ASSERT_TRUE(vault_calls::create_db_from_remote(context, "/phone",
                                                vault_calls::fetch_salt(context, "/laptop"),
                                                vault_calls::fetch_encrypted(context, "/laptop")));

  // Different entries, the same entry, and a removal on one side only.
  add("/laptop", "laptop-only", "l");
  add("/phone", "phone-only", "p");
  change_model("/laptop", [&](vault_data::Database& db) {
    db.update_entry(vault_data::Entry("mail", {{"password", "from laptop"}}), clock);
  });
  change_model("/phone", [&](vault_data::Database& db) {
    db.update_entry(vault_data::Entry("mail", {{"password", "from phone"}}), clock);
    db.remove_entry("bank", clock);
  });

  EXPECT_EQ(pull("/phone", "/laptop"), pushed);
  // The phone's merged copy holds every change of the laptop.
  EXPECT_EQ(pull("/laptop", "/phone"), settled);

  const auto created = [](const char* password) {
    return vault_data::Properties{{"notes", ""}, {"password", password}, {"username", ""}};
  };
  const std::map<std::string, vault_data::Properties> expected = {
      {"laptop-only", created("l")},
      {"mail", {{"password", "from phone"}}},  // the later change wins
      {"phone-only", created("p")},
      {"shop", created("s0")},
  };
  EXPECT_EQ(contents("/laptop"), expected);
  EXPECT_EQ(contents("/phone"), expected);
}

TEST_F(SyncCalls, ARemoteCopyThatDoesNotOpenCostsOneDerivationAndTouchesNothing) {
  ASSERT_TRUE(vault_calls::create_db(context, "/local", "pass"));
  ASSERT_TRUE(vault_calls::create_db(context, "/remote", "remote"));
  const std::string before = read_file(file("/local"));
  derivation.reset();

  EXPECT_EQ(pull("/local", "/remote", "wrong", "also wrong"), conflict);
  EXPECT_EQ(derivations(), 1);
  EXPECT_EQ(read_file(file("/local")), before);
}

TEST_F(SyncCalls, AFailedSaveLeavesTheLocalFileAsItWas) {
  ASSERT_TRUE(vault_calls::create_db(context, "/local", "pass"));
  add("/local", "mail", "m");
  ASSERT_TRUE(vault_calls::create_db(context, "/remote", "pass"));
  const std::string salt = vault_calls::fetch_salt(context, "/remote");
  const std::string content = vault_calls::fetch_encrypted(context, "/remote");
  const std::string before = read_file(file("/local"));

  for (const char* step : {"create_temporary", "write", "fsync", "rename"}) {
    SCOPED_TRACE(step);
    const test_support::FailingFileSystem failing(step, ENOSPC);
    context.files = &failing;
    EXPECT_THROW(vault_calls::merge_db(context, "/local", "pass", "pass", salt, content),
                 vault_storage::FileError);
    EXPECT_EQ(read_file(file("/local")), before);
  }
}

TEST_F(SyncCalls, SaltsOfAnotherLengthAreRefusedBeforeAnythingIsWritten) {
  ASSERT_TRUE(vault_calls::create_db(context, "/local", "pass"));
  const std::string content = vault_calls::fetch_encrypted(context, "/local");
  const std::string before = read_file(file("/local"));
  derivation.reset();

  for (const std::string& salt : {std::string(15, 's'), std::string(17, 's')}) {
    const std::string salt_text = vault_base_64::encode(salt);
    EXPECT_THROW(vault_calls::create_db_from_remote(context, "/copy", salt_text, content),
                 vault_storage::InvalidSalt);
    EXPECT_THROW(vault_calls::merge_db(context, "/local", "pass", "pass", salt_text, content),
                 vault_storage::InvalidSalt);
  }
  EXPECT_EQ(derivations(), 0);
  EXPECT_FALSE(std::filesystem::exists(file("/copy")));
  EXPECT_EQ(read_file(file("/local")), before);
}

}  // namespace
