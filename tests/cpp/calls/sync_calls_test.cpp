// Synchronisation between devices, driven through the calls the way a client
// would, with changes the scripts cannot make (a removal) made on the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/raw_data_calls.hpp"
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
constexpr const char* merged = R"({"passphrase_conflict": false, "push_pending": false, "status": "success"})";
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
  std::map<vault_data::Plaintext, vault_data::Properties> contents(const std::string& name) {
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
  EXPECT_EQ(pull("/laptop", "/phone"), merged);

  const auto created = [](const char* password) {
    return vault_data::Properties{{"notes", ""}, {"password", password}, {"username", ""}};
  };
  const std::map<vault_data::Plaintext, vault_data::Properties> expected = {
      {"laptop-only", created("l")},
      {"mail", {{"password", "from phone"}}},  // the later change wins
      {"phone-only", created("p")},
      {"shop", created("s0")},
  };
  EXPECT_EQ(contents("/laptop"), expected);
  EXPECT_EQ(contents("/phone"), expected);
}

TEST_F(SyncCalls, ARemoteCopyThatDoesNotOpenTouchesNothing) {
  ASSERT_TRUE(vault_calls::create_db(context, "/local", "pass"));
  ASSERT_TRUE(vault_calls::create_db(context, "/remote", "remote"));
  const std::string before = read_file(file("/local"));
  derivation.reset();

  EXPECT_EQ(pull("/local", "/remote", "wrong", "also wrong"), conflict);
  // The local key was derived beside the remote one, in the same time.
  EXPECT_EQ(derivations(), 2);
  EXPECT_EQ(read_file(file("/local")), before);
}

// A remote copy that opens with the remote passphrase but holds no document
// that loads is answered as one that does not open, whether or not the local
// file is there (the remote copy is looked at first), and nothing is written.
TEST_F(SyncCalls, ARemoteCopyThatOpensButDoesNotLoadIsAPassphraseConflict) {
  const std::vector<std::pair<const char*, std::string>> remotes = {
      {"empty", ""},
      {"not JSON", "not JSON"},
      {"a lone brace", "{"},
      {"an unknown action",
       R"({"entries": {}, "log": [{"action": "RENAME", "entry_name": "x", "id": "1", "parent_id": "", "t": "1"}]})"},
      {"an action in another case", R"({"log": [{"action": "add", "entry_name": "x", "id": "1", "t": "1"}]})"},
      {"no action", R"({"log": [{"entry_name": "x", "id": "1", "parent_id": "", "t": "1"}]})"},
  };
  ASSERT_TRUE(vault_calls::create_db(context, "/local", "pass"));
  add("/local", "mail", "m");
  const std::string before = read_file(file("/local"));
  for (const auto& [label, text] : remotes) {
    ASSERT_TRUE(vault_calls::write_data(context, "/remote", "remote", text));
    for (const char* local : {"/local", "/missing"}) {
      SCOPED_TRACE(std::string(label) + " into " + local);
      EXPECT_EQ(pull(local, "/remote", "pass", "remote"), conflict);
    }
    EXPECT_EQ(read_file(file("/local")), before);
    EXPECT_FALSE(std::filesystem::exists(file("/missing")));
  }
}

TEST_F(SyncCalls, ACopyOfTheSameSaltAndPassphraseCostsOneDerivation) {
  ASSERT_TRUE(vault_calls::create_db(context, "/local", "pass"));
  add("/local", "mail", "m");
  ASSERT_TRUE(vault_calls::create_db_from_remote(context, "/copy",
                                                vault_calls::fetch_salt(context, "/local"),
                                                vault_calls::fetch_encrypted(context, "/local")));
  add("/copy", "bank", "b");
  ASSERT_TRUE(vault_calls::create_db(context, "/other", "pass"));
  add("/other", "shop", "s");

  struct Case {
    const char* from;
    const char* passphrase;
    const char* remote_passphrase;
    int derivations;
    const char* answer;
  };
  const Case cases[] = {
      {"/copy", "pass", "pass", 1, merged},        // same salt, same passphrase
      {"/copy", "pass", "wrong", 2, conflict},     // same salt, another passphrase
      {"/other", "wrong", "wrong", 2, conflict},  // another salt, equal passphrases
      {"/other", "pass", "pass", 2, pushed},       // another salt (the merge takes it)
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.from) + " " + test.passphrase + "/" + test.remote_passphrase);
    derivation.reset();
    EXPECT_EQ(pull("/local", test.from, test.passphrase, test.remote_passphrase), test.answer);
    EXPECT_EQ(derivations(), test.derivations);
  }
  EXPECT_EQ(contents("/local"), (std::map<vault_data::Plaintext, vault_data::Properties>{
                                    {"bank", contents("/copy").at("bank")},
                                    {"mail", contents("/copy").at("mail")},
                                    {"shop", contents("/other").at("shop")}}));
}

TEST_F(SyncCalls, WithoutALocalFileOnlyTheRemoteKeyIsDerived) {
  ASSERT_TRUE(vault_calls::create_db(context, "/remote", "pass"));
  derivation.reset();
  EXPECT_THROW(pull("/missing", "/remote"), vault_storage::FileError);
  EXPECT_EQ(derivations(), 1);
}

// A derivation that waits a while for a second one to run beside it, and
// reports how many ran at once. With fail_together, two at once fail as a
// machine without memory for both would.
class PairedDerivation : public vault_storage::KeyDerivation {
 public:
  explicit PairedDerivation(bool fail_together) : fail_together_(fail_together) {}

  vault_storage::DerivedKey derive(std::string_view passphrase,
                                   std::string_view salt) const override {
    bool together = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++running_;
      most_at_once_ = std::max(most_at_once_, running_);
      partner_.notify_all();
      together = partner_.wait_for(lock, std::chrono::milliseconds(300),
                                   [this] { return running_ > 1; });
    }
    vault_storage::DerivedKey key = keys_.derive(passphrase, salt);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
    }
    if (together && fail_together_) throw vault_storage::KeyDerivationFailed("out of memory");
    return key;
  }

  int most_at_once() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_at_once_;
  }

 private:
  bool fail_together_;
  test_support::QuickDerivation keys_;
  mutable std::mutex mutex_;
  mutable std::condition_variable partner_;
  mutable int running_ = 0;
  mutable int most_at_once_ = 0;
};

TEST_F(SyncCalls, TwoKeysAreDerivedSideBySideAndAgainAloneWhenBothDoNotFit) {
  ASSERT_TRUE(vault_calls::create_db(context, "/remote", "pass"));
  add("/remote", "bank", "b");
  for (const bool fail_together : {false, true}) {
    SCOPED_TRACE(fail_together ? "two do not fit" : "two fit");
    // A database of its own salt each time: a merge gives it the remote one.
    const std::string local = fail_together ? "/second" : "/first";
    ASSERT_TRUE(vault_calls::create_db(context, local, "pass"));
    add(local, "mail", "m");
    const PairedDerivation paired(fail_together);
    context.derivation = &paired;
    EXPECT_EQ(pull(local, "/remote"), pushed);
    EXPECT_EQ(paired.most_at_once(), 2);
    context.derivation = &derivation;
    EXPECT_EQ(contents(local).count("bank"), 1u);
    EXPECT_EQ(contents(local).count("mail"), 1u);
  }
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
