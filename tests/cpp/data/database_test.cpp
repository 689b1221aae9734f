#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/errors.hpp"
#include "data/model.hpp"
#include "support/step_clock.hpp"
#include "support/model/database.hpp"

namespace {

using vault_data::Database;
using vault_data::Entry;
using vault_data::EntryAlreadyExists;
using vault_data::EntryDoesNotExist;
using vault_data::LogAction;
using vault_data::LogRecord;
using vault_data::Properties;
using Names = std::vector<std::string>;

// The edited time is left at its default of 0, which the tests below rely on when they check that
// adding an entry does not stamp it.
Entry login(const std::string& name, const std::string& username = "u") {
  return Entry(name, Properties{{"notes", ""}, {"password", "p"}, {"username", username}});
}

// Entries are handed out as copies: changing one leaves the database alone.
static_assert(std::is_same_v<decltype(std::declval<const Database&>().get_entry("")), Entry>);

// What a record made by an operation holds besides its id, parent and time.
void expect_record(const LogRecord& record, LogAction action, const std::string& entry_name,
                   const Properties& properties) {
  EXPECT_EQ(record.action, action);
  EXPECT_EQ(record.entry_name, entry_name);
  // The name is held twice, on the record and in the entry copied into it, and the two must agree.
  EXPECT_EQ(record.entry.name, entry_name);
  EXPECT_EQ(record.entry.properties, properties);
}

// The clock has to be declared before the database, since members are built in that order and the
// database reads the clock as it is constructed. That reading takes 1000, so a test's first own
// reading is 1001.
class DatabaseOperations : public testing::Test {
 protected:
  test_support::StepClock clock{1000};
  Database database{clock};
};

// The fields an operation must leave alone when it fails.
struct Snapshot {
  std::size_t log_size;
  // A copy, not a reference, or the database would later be compared with itself.
  vault_data::Entries entries;
  vault_data::Timestamp edited;

  explicit Snapshot(const Database& database)
      : log_size(database.log.size()), entries(database.entries), edited(database.edited) {}

  void expect_unchanged(const Database& database) const {
    EXPECT_EQ(database.log.size(), log_size);
    // Equal sizes together with every old name still being present mean that the set of names is
    // the same. It is fatal, as is the check for each name, because at() would throw for a name
    // that is gone.
    ASSERT_EQ(database.entries.size(), entries.size());
    for (const auto& [name, entry] : entries) {
      ASSERT_EQ(database.entries.count(name), 1u) << name;
      EXPECT_EQ(database.entries.at(name).properties, entry.properties) << name;
      EXPECT_EQ(database.entries.at(name).edited, entry.edited) << name;
    }
    EXPECT_EQ(database.edited, edited);
  }
};

TEST_F(DatabaseOperations, NewDatabaseIsEmptyAndLoadedNow) {
  EXPECT_EQ(database.name, "");
  EXPECT_TRUE(database.log.empty());
  EXPECT_TRUE(database.entries.empty());
  EXPECT_EQ(database.edited, 0);
  EXPECT_EQ(database.saved_at, 0);
  // The constructor took the clock's first reading.
  EXPECT_EQ(database.loaded_at, 1000);
  EXPECT_EQ(database.last_log_id(), "");
}

TEST_F(DatabaseOperations, FirstAddAppendsAnAddRecordWithoutParent) {
  database.add_entry(login("mail"), clock);

  ASSERT_EQ(database.log.size(), 1u);
  const LogRecord& record = database.log[0];
  expect_record(record, LogAction::ADD, "mail", login("mail").properties);
  EXPECT_EQ(record.parent_id, "");
  EXPECT_EQ(record.entry.edited, 0);
  EXPECT_EQ(record.id.size(), 32u);
  EXPECT_EQ(database.entry_names(), Names{"mail"});
  EXPECT_EQ(database.entries.at("mail").edited, 0) << "the stored entry is not touched";
  // The two times come from separate readings, so with this clock they differ; a single shared
  // reading would fail here.
  EXPECT_GT(database.edited, record.t) << "edited is a later reading than the record's t";
  EXPECT_EQ(database.last_log_id(), record.id);
}

TEST_F(DatabaseOperations, EachRecordLinksToThePreviousOne) {
  database.add_entry(login("a"), clock);
  database.add_entry(login("b"), clock);
  database.update_entry(login("a", "new"), clock);
  database.remove_entry("b", clock);

  ASSERT_EQ(database.log.size(), 4u);
  EXPECT_EQ(database.log[0].parent_id, "");
  // Starts at the second record, as the first has no parent to link to.
  for (std::size_t i = 1; i < database.log.size(); ++i) {
    EXPECT_EQ(database.log[i].parent_id, database.log[i - 1].id) << "record " << i;
    EXPECT_GT(database.log[i].t, database.log[i - 1].t);
  }
  EXPECT_EQ(database.last_log_id(), database.log.back().id);
  EXPECT_GE(database.edited, database.log.back().t);
}

TEST_F(DatabaseOperations, AddOfAnExistingNameThrowsAndChangesNothing) {
  database.name = "vault";
  database.add_entry(login("mail"), clock);
  const Snapshot before(database);
  try {
    // The username differs from the stored one, so an add that overwrote the entry before throwing
    // would show in the snapshot's properties.
    database.add_entry(login("mail", "other"), clock);
    FAIL() << "no EntryAlreadyExists";
  } catch (const EntryAlreadyExists& error) {
    EXPECT_EQ(error.message, R"(An entry with name "mail" already exists in database "vault".)");
  }
  before.expect_unchanged(database);
}

TEST_F(DatabaseOperations, OperationsOnAMissingNameThrowAndChangeNothing) {
  // Differs from the name looked up below in case only, so a lookup that ignored case would find
  // it and not throw.
  database.add_entry(login("Mail"), clock);
  const Snapshot before(database);
  const std::string expected = R"(Could not find an entry with name "mail" in database "".)";

  // Wrapping the calls in std::function<void()> lets get_entry, which returns an entry, share a
  // table with the other two; its result is dropped.
  const struct {
    const char* operation;
    std::function<void()> run;
  } cases[] = {
      {"update_entry", [&] { database.update_entry(login("mail"), clock); }},
      {"remove_entry", [&] { database.remove_entry("mail", clock); }},
      {"get_entry", [&] { database.get_entry("mail"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    try {
      c.run();
      // Not fatal, unlike FAIL, so the remaining operations still run.
      ADD_FAILURE() << "no EntryDoesNotExist";
    } catch (const EntryDoesNotExist& error) {
      EXPECT_EQ(error.message, expected);
      EXPECT_EQ(error.type, "entry_does_not_exist");
    }
    before.expect_unchanged(database);
  }
}

TEST_F(DatabaseOperations, UpdateReplacesTheEntryWhole) {
  database.add_entry(login("mail"), clock);
  // Leaves out notes and username on purpose: an update that merged properties would keep the old
  // ones.
  Entry replacement("mail", Properties{{"password", "new"}});
  // Far from the clock's readings, which start at 1000, so the checks for 77 prove that the
  // caller's time is stored and not replaced by the time of the update.
  replacement.edited = 77;
  database.update_entry(replacement, clock);

  const Entry stored = database.get_entry("mail");
  EXPECT_EQ(stored.properties, (Properties{{"password", "new"}}));
  EXPECT_EQ(stored.edited, 77);
  ASSERT_EQ(database.log.size(), 2u);
  expect_record(database.log[1], LogAction::UPDATE, "mail", replacement.properties);
  EXPECT_EQ(database.log[1].entry.edited, 77);
  expect_record(database.log[0], LogAction::ADD, "mail", login("mail").properties);  // its own copy
}

TEST_F(DatabaseOperations, RemoveRecordsTheLastContentAndFreesTheName) {
  database.add_entry(login("mail"), clock);
  // Gives the entry a second content, so the removal's record shows whether it took the current
  // version or the one first added.
  database.update_entry(login("mail", "latest"), clock);
  database.remove_entry("mail", clock);

  EXPECT_TRUE(database.entries.empty());
  ASSERT_EQ(database.log.size(), 3u);
  expect_record(database.log[2], LogAction::REMOVE, "mail", login("mail", "latest").properties);

  database.add_entry(login("mail"), clock);
  ASSERT_EQ(database.log.size(), 4u);
  EXPECT_EQ(database.log[3].action, LogAction::ADD);
  EXPECT_EQ(database.entry_names(), Names{"mail"});
}

TEST_F(DatabaseOperations, NamesComeInByteOrder) {
  // Added out of order. Bytes compare as unsigned values: "B" (0x42) precedes "a" (0x61), "a"
  // precedes the longer "ab", and the name starting with 0xC3 comes after all the ASCII ones.
  for (const char* name : {"b", "B", "ab", "a", "\xc3\xa9", ""}) database.add_entry(login(name), clock);
  EXPECT_EQ(database.entry_names(), (Names{"", "B", "a", "ab", "b", "\xc3\xa9"}));
}

TEST_F(DatabaseOperations, PrefixListingMatchesLeadingBytesExactly) {
  for (const char* name : {"bank", "Bar", "Bank"}) database.add_entry(login(name), clock);
  // Covers the empty prefix, which matches every name, a name equal to the prefix, a prefix longer
  // than the name it resembles, and prefixes that differ from a name in case only.
  const struct {
    const char* prefix;
    Names names;
  } cases[] = {
      {"Ba", {"Bank", "Bar"}},
      {"", {"Bank", "Bar", "bank"}},
      {"Bankx", {}},
      {"Bank", {"Bank"}},
      {"ba", {"bank"}},
      {"BA", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(database.entry_names_with_prefix(c.prefix), c.names) << "prefix '" << c.prefix << "'";
  }
}

TEST_F(DatabaseOperations, LatestEditIsTheGreatestOfDatabaseAndEntries) {
  database.edited = 10;
  EXPECT_EQ(database.latest_edit(), 10);
  Entry late = login("late");
  late.edited = 50;
  // Placed straight into the map, so no operation moves the database's own edited time, which
  // stays at 10 while the entry's 50 wins.
  database.entries.emplace("late", late);
  database.entries.emplace("early", login("early"));
  EXPECT_EQ(database.latest_edit(), 50);
  database.edited = 60;
  EXPECT_EQ(database.latest_edit(), 60);
}

TEST_F(DatabaseOperations, TouchSetsEditedOnly) {
  database.touch(clock);
  EXPECT_EQ(database.edited, 1001);
  EXPECT_TRUE(database.log.empty());
}

TEST(UnsavedChanges, ComparesTheLatestEditWithLoadAndSaveTimes) {
  // An edit is unsaved only when it is later than both the load and the save; equal times count as
  // saved. An edit at 101 after a load at 100 is unsaved, but a save at 101 or 102 covers it.
  const struct {
    const char* label;
    vault_data::Timestamp edited, entry_edited, loaded_at, saved_at;
    bool unsaved;
  } cases[] = {
      {"nothing edited", 0, 0, 100, 0, false},
      {"edited before load", 90, 80, 100, 0, false},
      {"edited at load", 100, 0, 100, 0, false},
      {"edited after load", 101, 0, 100, 0, true},
      {"entry edited after load", 0, 101, 100, 0, true},
      {"saved after the edit", 101, 0, 100, 102, false},
      {"saved at the edit", 101, 0, 100, 101, false},
      {"edited after the save", 103, 0, 100, 102, true},
  };
  for (const auto& c : cases) {
    // Starting the clock at the wanted time is what sets loaded_at, through the constructor's
    // reading.
    test_support::StepClock clock(c.loaded_at);
    Database database(clock);
    database.edited = c.edited;
    Entry entry = login("e");
    entry.edited = c.entry_edited;
    database.entries.emplace("e", entry);
    database.saved_at = c.saved_at;
    EXPECT_EQ(database.has_unsaved_changes(), c.unsaved) << c.label;
  }
}

TEST(UnsavedChanges, AnAddAfterLoadIsUnsaved) {
  test_support::StepClock clock(1000);
  Database database(clock);
  EXPECT_FALSE(database.has_unsaved_changes());
  database.add_entry(login("mail"), clock);
  EXPECT_TRUE(database.has_unsaved_changes());
  // A further reading of the same clock, hence later than the edited time the add left behind.
  database.saved_at = vault_data::clock_now(clock);
  EXPECT_FALSE(database.has_unsaved_changes());
}

}  // namespace
