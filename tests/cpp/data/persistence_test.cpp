#include "data/persistence.hpp"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "storage/native_file_system.hpp"
#include "support/files.hpp"
#include "support/step_clock.hpp"
#include "support/temp_dir.hpp"
#include "support/model/database.hpp"

namespace {

using vault_data::Database;
using vault_data::DatabaseLoadError;
using vault_data::Entry;
using vault_storage::DerivedKey;
using vault_storage::SealedFile;

// Keys made from fixed bytes: sealing does not care how a key was derived, and
// this keeps the costly derivation out of these tests.
DerivedKey fixed_key(unsigned char fill, std::string salt = std::string(16, 's')) {
  std::array<unsigned char, vault_storage::key_size> bytes{};
  bytes.fill(fill);
  return DerivedKey(bytes, std::move(salt));
}

class Persistence : public testing::Test {
 protected:
  Database sample_database() {
    Database database(clock);
    database.name = "vault";
    // The quote and the newline in the password must be escaped in JSON, so the round trip covers
    // escaping too.
    database.add_entry(Entry("mail", {{"username", "u"}, {"password", "p\"\n"}}), clock);
    database.add_entry(Entry("bank", {}), clock);
    return database;
  }

  test_support::TempDir directory;
  SealedFile file{directory / "vault.db", vault_storage::native_file_system()};
  DerivedKey key = fixed_key(1, "0123456789abcdef");
  // A microsecond a reading, the unit in which documents keep times: records
  // added one after another take the clock's times.
  test_support::StepClock clock{1000, 10};
};

TEST_F(Persistence, SavedDatabaseLoadsBackToTheSameDocument) {
  Database database = sample_database();
  vault_data::save(database, file, key, clock);

  const Database loaded = vault_data::load(file, key, clock);
  // The saved database has its saved_at set while the loaded one has 0, yet the texts must match:
  // saved_at is not part of the document.
  EXPECT_EQ(vault_data::database_to_text(loaded).view(), vault_data::database_to_text(database).view());
  EXPECT_EQ(loaded.name, "vault");
  // The entries were added as mail, then bank, so this order comes from the names and not from
  // insertion.
  EXPECT_EQ(loaded.entry_names(), (std::vector<std::string>{"bank", "mail"}));
}

TEST_F(Persistence, SaveWritesMagicAndTheKeysSaltAndSetsSavedAtAfterwards) {
  Database database = sample_database();
  const vault_data::Timestamp before_save = clock.peek();
  vault_data::save(database, file, key, clock);

  const std::string bytes = test_support::read_file(file.path());
  EXPECT_EQ(bytes.substr(0, 7), "TPDB001");
  EXPECT_EQ(bytes.substr(7, 16), "0123456789abcdef");
  EXPECT_EQ(bytes.find("mail"), std::string::npos) << "the document is sealed";
  EXPECT_EQ(database.saved_at, before_save);
  EXPECT_EQ(clock.peek(), before_save + 10);
  EXPECT_FALSE(database.has_unsaved_changes());
}

TEST_F(Persistence, SavingTwiceUsesAFreshNonce) {
  Database database = sample_database();
  vault_data::save(database, file, key, clock);
  const std::string first = test_support::read_file(file.path());
  vault_data::save(database, file, key, clock);
  const std::string second = test_support::read_file(file.path());
  ASSERT_EQ(first.size(), second.size());
  // The 24 bytes after the salt, offsets 23 to 46, must differ although document and key are the
  // same.
  EXPECT_NE(first.substr(23, 24), second.substr(23, 24));
}

TEST_F(Persistence, LoadedDatabaseIsLoadedNowAndHasNoUnsavedChanges) {
  Database database = sample_database();
  vault_data::save(database, file, key, clock);
  const vault_data::Timestamp load_time = clock.peek();

  Database loaded = vault_data::load(file, key, clock);
  EXPECT_EQ(loaded.loaded_at, load_time);
  // The time of the earlier save is not restored, and a saved_at of 0 must not by itself count as
  // unsaved changes.
  EXPECT_EQ(loaded.saved_at, 0);
  EXPECT_FALSE(loaded.has_unsaved_changes());

  loaded.add_entry(Entry("new", {}), clock);
  EXPECT_TRUE(loaded.has_unsaved_changes());
  vault_data::save(loaded, file, key, clock);
  EXPECT_FALSE(loaded.has_unsaved_changes());
}

TEST_F(Persistence, LoadThrowsDatabaseLoadErrorWhenTheFileDoesNotOpenToADocument) {
  Database database = sample_database();
  vault_data::save(database, file, key, clock);

  // The salt is the right one and only the key bytes differ, so the failure comes from the key
  // itself.
  EXPECT_THROW(vault_data::load(file, fixed_key(2, "0123456789abcdef"), clock), DatabaseLoadError)
      << "wrong key";
  EXPECT_THROW(vault_data::load(SealedFile(directory / "missing.db", vault_storage::native_file_system()), key, clock),
               DatabaseLoadError);

  const SealedFile not_json(directory / "not_json.db", vault_storage::native_file_system());
  // Sealed under the right key, so the file opens; it is the JSON cut off after the name that
  // makes the load fail.
  not_json.seal_and_write("{\"name\": ", key);
  EXPECT_THROW(vault_data::load(not_json, key, clock), DatabaseLoadError);
}

TEST_F(Persistence, FailedSaveKeepsSavedAtAndPassesTheErrorOn) {
  Database database = sample_database();
  // The clock starts at 1000, so 77 cannot come from a reading, and a failed save that set the
  // time would be noticed.
  database.saved_at = 77;
  // A regular file where the parent directory should be: no directory can be made.
  test_support::write_file(directory / "blocker", "");
  const SealedFile unwritable(directory / "blocker" / "vault.db", vault_storage::native_file_system());
  EXPECT_THROW(vault_data::save(database, unwritable, key, clock), std::exception);
  EXPECT_EQ(database.saved_at, 77);
}

}  // namespace
