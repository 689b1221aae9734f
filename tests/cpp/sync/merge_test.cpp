/*
 * Runs the model's merge, replay and append on small logs and checks the resulting log order,
 * parent links, entries, edited time and push flag. A merge keeps the start that both logs share,
 * orders the remaining records by time, links each to the one before it and keeps a change once;
 * replaying that log then gives the entries. The push flag tells whether the merged log holds
 * something the remote still lacks. Several tests feed one merge's result into the next, as
 * devices do when they exchange copies repeatedly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/document.hpp"
#include "sync/log_fixtures.hpp"
#include "support/model/merge_oracle.hpp"
#include "support/model/database.hpp"

namespace {

using namespace sync_fixtures;
using merge_oracle::append_records;
using merge_oracle::merge_databases;
using merge_oracle::replay_log;

// The view belongs to a temporary text, so it is copied to a string before that text is gone.
std::string text_of(const Database& database) {
  return std::string(vault_data::database_to_text(database).view());
}

TEST(MergeDatabases, SharedStartThenTheRestByTimeEachChangeOnce) {
  for (const LogPair& pair : log_pairs()) {
    SCOPED_TRACE(pair.name);
    const auto result =
        merge_databases(database_of(pair.local), database_of(pair.remote), fixed_clock);
    EXPECT_EQ(ids_of(result.merged.log), pair.merged);
    EXPECT_EQ(result.push_pending, pair.push_pending);
    EXPECT_EQ(result.merged.name, "");
    // The edited time is that of the last record, and 0 for an empty log, where calling back()
    // would be undefined.
    EXPECT_EQ(result.merged.edited, result.merged.log.empty() ? 0 : result.merged.log.back().t);
    expect_linked(result.merged.log);
  }
}

// After the shared A and B, the times 5, 10 and 20 give L1, R1, L2. R1 followed B in the remote
// log and now follows L1, and L2 moves from L1 to R1. L2 is replayed last, so mail ends as
// "local".
TEST(MergeDatabases, DivergedLogsInterleaveByTimeAndRelinkParents) {
  const LogRecord a = add("A", 1, "mail");
  const LogRecord b = update("B", 2, "mail", "shared");
  const Database local =
      database_of({a, b, add("L1", 5, "bank"), update("L2", 20, "mail", "local")});
  const Database remote = database_of({a, b, update("R1", 10, "mail", "remote")});

  const auto result = merge_databases(local, remote, fixed_clock);
  EXPECT_EQ(ids_of(result.merged.log), (Ids{"A", "B", "L1", "R1", "L2"}));
  EXPECT_EQ(result.merged.log[0].parent_id, "");
  EXPECT_EQ(result.merged.log[2].parent_id, "B");
  EXPECT_EQ(result.merged.log[3].parent_id, "L1");
  EXPECT_EQ(result.merged.log[4].parent_id, "R1");
  EXPECT_TRUE(result.push_pending);
  // The later change to the same entry wins.
  EXPECT_EQ(contents_of(result.merged),
            (std::map<vault_data::Plaintext, Properties>{{"bank", {{"password", "p"}}},
                                               {"mail", {{"password", "local"}}}}));
  EXPECT_EQ(result.merged.edited, 20);
}

// A record is linked to the one before it. The first has none, so its parent is left as found,
// while r2 is linked to r1. The odd parent is set after database_of so that it stands in the input
// as written.
TEST(MergeDatabases, FirstTailRecordKeepsItsParentWhenNothingIsShared) {
  Database remote = database_of({add("r1", 4, "mail"), add("r2", 6, "bank")});
  remote.log[0].parent_id = "from an older history";

  const auto result = merge_databases(Database(fixed_clock), remote, fixed_clock);
  EXPECT_EQ(result.merged.log[0].parent_id, "from an older history");
  EXPECT_EQ(result.merged.log[1].parent_id, "r1");
}

TEST(MergeDatabases, EqualTimesAreOrderedByIdThenRemoteFirst) {
  // Both logs have a record "same" at time 5, but with different passwords, so these are two
  // changes and both stay. The remote's "r" comes first and the local "l" after it.
  const Database local = database_of({add("b", 5, "mail", "local b"), add("same", 5, "x", "l")});
  const Database remote = database_of({add("a", 5, "bank"), add("same", 5, "x", "r")});

  const auto result = merge_databases(local, remote, fixed_clock);
  EXPECT_EQ(ids_of(result.merged.log), (Ids{"a", "b", "same", "same"}));
  EXPECT_EQ(result.merged.log[2].entry.properties.at("password"), "r");
  EXPECT_EQ(result.merged.log[3].entry.properties.at("password"), "l");

  // Both devices of a pair arrive at the same order of the records they hold.
  const auto swapped = merge_databases(remote, local, fixed_clock);
  // Only the ids are compared, since the sides have changed places and with them which "same"
  // counts as the remote one.
  EXPECT_EQ(ids_of(swapped.merged.log), (Ids{"a", "b", "same", "same"}));
}

TEST(MergeDatabases, RecordsDifferingOnlyInTimesAreSharedAsTheLocalCopy) {
  const CopiesDifferingInTimes copies;
  const auto result = merge_databases(copies.local, copies.remote, fixed_clock);
  ASSERT_EQ(ids_of(result.merged.log), (Ids{"a", "b"}));
  EXPECT_EQ(result.merged.log[0].t, 1);
  EXPECT_EQ(result.merged.log[1].t, 2);
  // The entry keeps its own edited time, 7, while the database's edited time comes from the last
  // record, 2. Differing times alone give the remote nothing to fetch, so no push is pending.
  EXPECT_EQ(result.merged.entries.at("bank").edited, 7);
  EXPECT_EQ(result.merged.edited, 2);
  EXPECT_FALSE(result.push_pending);
}

// The remote is the same in both merges and has received nothing in between, so the push flag must
// repeat as well as the text.
TEST(MergeDatabases, MergingTheSameCopyAgainWritesTheSameLog) {
  for (const LogPair& pair : log_pairs()) {
    SCOPED_TRACE(pair.name);
    const Database remote = database_of(pair.remote);
    const auto first = merge_databases(database_of(pair.local), remote, fixed_clock);
    const auto second = merge_databases(first.merged, remote, fixed_clock);
    EXPECT_EQ(text_of(second.merged), text_of(first.merged));
    EXPECT_EQ(second.push_pending, first.push_pending);
  }
}

// The logs now share only a, because the second record is l on one side and r on the other. r must
// still be recognised although its parent differs, or it would be kept twice.
TEST(MergeDatabases, RemergeWithTheUnpushedRemoteKeepsTheRelinkedRecordOnce) {
  const Database local = database_of({add("a", 1, "mail"), add("l", 2, "bank")});
  const Database remote = database_of({add("a", 1, "mail"), update("r", 3, "mail", "remote")});

  const auto first = merge_databases(local, remote, fixed_clock);
  ASSERT_EQ(ids_of(first.merged.log), (Ids{"a", "l", "r"}));
  ASSERT_EQ(first.merged.log[2].parent_id, "l");

  // r now follows l here but a on the remote side: not shared, yet one change.
  const auto second = merge_databases(first.merged, remote, fixed_clock);
  EXPECT_EQ(ids_of(second.merged.log), (Ids{"a", "l", "r"}));
  expect_linked(second.merged.log);
  EXPECT_TRUE(second.push_pending);  // l is still the remote's to get
  EXPECT_EQ(contents_of(second.merged), contents_of(first.merged));
  EXPECT_EQ(second.merged.edited, 3);
}

// Where one change stands twice, the later copy stays: replaying it gives what
// replaying both gave, even with another change to the entry between them.
TEST(MergeDatabases, ALogHoldingAChangeTwiceKeepsTheLaterCopy) {
  // The log reads a, r, m, r, and its replay ends with "from r". Keeping the earlier r would give
  // a, r, m and end with "from m".
  LogRecord twice = update("r", 5, "mail", "from r");
  Database local = database_of({add("a", 1, "mail"), twice, update("m", 3, "mail", "from m")});
  // The list passed to database_of holds its own copy, so this changes the second r alone. It is
  // linked by hand because push_back sets no parent.
  twice.parent_id = "m";
  local.log.push_back(twice);

  const auto result = merge_databases(local, local, fixed_clock);
  EXPECT_EQ(ids_of(result.merged.log), (Ids{"a", "m", "r"}));
  expect_linked(result.merged.log);
  EXPECT_EQ(result.merged.entries.at("mail").properties.at("password"), "from r");
  EXPECT_FALSE(result.push_pending);
}

// b merges a's result and not a's first copy, as after a push. From then on neither side may have
// anything to push, or the two would go on pushing to each other.
TEST(MergeDatabases, BothWaysRoundGivesTheSameEntriesAndSettles) {
  for (const LogPair& pair : log_pairs()) {
    SCOPED_TRACE(pair.name);
    const Database a = database_of(pair.local);
    const Database b = database_of(pair.remote);
    const auto a_merged = merge_databases(a, b, fixed_clock);
    const auto b_merged = merge_databases(b, a_merged.merged, fixed_clock);
    EXPECT_EQ(contents_of(b_merged.merged), contents_of(a_merged.merged));
    EXPECT_FALSE(b_merged.push_pending);
    EXPECT_FALSE(merge_databases(a_merged.merged, b_merged.merged, fixed_clock).push_pending);
  }
}

// Each side has something that work in place would carry over: the remote's removal of mail and
// the local's bank record. Comparing full descriptions from before and after would show either.
TEST(MergeDatabases, InputsStayUnchanged) {
  Database local = database_of({add("a", 1, "mail"), add("l", 3, "bank")});
  local.name = "local";
  replay_log(local);
  Database remote = database_of({add("a", 1, "mail"), remove("r", 2, "mail")});
  remote.name = "remote";
  const std::string local_before = describe(local);
  const std::string remote_before = describe(remote);

  (void)merge_databases(local, remote, fixed_clock);
  EXPECT_EQ(describe(local), local_before);
  EXPECT_EQ(describe(remote), remote_before);
}

// An entry that no record of its side's log made (as a missing or damaged log
// leaves it) takes part as that side's ADD: a merge with the document's own
// copy keeps it and has nothing to push, and the merged log then holds it.
TEST(MergeDatabases, KeepsAnEntryHeldOutsideTheLog) {
  Database local = database_of({add("a", 1, "mail")});
  local.entries["stray"] = Entry("stray", {{"password", "no record made me"}});

  const auto result = merge_databases(local, local, fixed_clock);
  EXPECT_EQ(result.merged.entry_names(), (std::vector<std::string>{"mail", "stray"}));
  EXPECT_FALSE(result.push_pending);
  // Both sides hold the stray entry, yet it becomes one ADD, so there are two records and not
  // three. Its time is later than mail's, which puts it at the end.
  ASSERT_EQ(result.merged.log.size(), 2u);
  EXPECT_EQ(result.merged.log.back().entry_name, "stray");
  EXPECT_EQ(result.merged.log.back().action, LogAction::ADD);
  EXPECT_GT(result.merged.log.back().t, 1);
}

TEST(ReplayLog, AddAndUpdateUpsertAndRemoveOfAMissingNameDoesNothing) {
  Database database = database_of({
      remove("r0", 1, "mail"),                 // nothing there yet
      update("u1", 2, "mail", "from update"),  // creates
      add("a2", 3, "mail", "from add"),        // replaces
      remove("r3", 4, "mail"),
      remove("r4", 5, "mail"),         // already gone
      add("a5", 6, "mail", "again"),   // comes back
      update("u6", 7, "bank", "bank"),
  });
  // A value above all the record times shows that replay takes the last record's time, 7, and not
  // the larger of old and new.
  database.edited = 123;
  replay_log(database);
  EXPECT_EQ(contents_of(database),
            (std::map<vault_data::Plaintext, Properties>{{"bank", {{"password", "bank"}}},
                                               {"mail", {{"password", "again"}}}}));
  EXPECT_EQ(database.edited, 7);
}

// The record's entry_name is the key, and its entry is stored whole: the inner name stays, and
// edited is 42 and not the record's time, 8.
TEST(ReplayLog, EntryIsKeptUnderTheRecordsNameAndTakesTheRecordsEntry) {
  LogRecord renamed = update("u", 8, "mail", "p");
  renamed.entry.name = "inner name";
  renamed.entry.edited = 42;
  Database database = database_of({renamed});
  replay_log(database);
  ASSERT_EQ(database.entry_names(), std::vector<std::string>{"mail"});
  EXPECT_EQ(database.entries.at("mail").name, "inner name");
  EXPECT_EQ(database.entries.at("mail").edited, 42);
}

// Replay starts from no entries, so the stray one goes, unlike in a merge. With no last record to
// take a time from, edited stays at 99.
TEST(ReplayLog, EmptyLogKeepsEditedAndClearsEntries) {
  Database database(fixed_clock);
  database.edited = 99;
  database.entries["stray"] = Entry("stray", {});
  replay_log(database);
  EXPECT_TRUE(database.entries.empty());
  EXPECT_EQ(database.edited, 99);
}

TEST(AppendRecords, RelinksOnlyParentIds) {
  Database database = database_of({add("a", 1, "mail")});
  LogRecord appended = update("b", 2, "mail", "q");
  appended.parent_id = "somewhere else";
  // Appending also applies the record to the entries and the edited time, so no replay is called
  // for afterwards. The list holds a copy, which leaves appended with its old parent for the
  // comparison below.
  append_records(database, {appended});

  ASSERT_EQ(database.log.size(), 2u);
  LogRecord relinked = appended;
  relinked.parent_id = "a";
  EXPECT_EQ(describe(database.log[1]), describe(relinked));
  EXPECT_EQ(database.entries.at("mail").properties.at("password"), "q");
  EXPECT_EQ(database.edited, 2);
}

}  // namespace
