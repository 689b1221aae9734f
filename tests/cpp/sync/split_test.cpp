#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sync/log_fixtures.hpp"
#include "support/model/merge_oracle.hpp"
#include "support/model/database.hpp"

namespace {

using namespace sync_fixtures;
using merge_oracle::records_equal;
using merge_oracle::same_change;
using merge_oracle::split_logs;

// Builds a new record on every call, with parent_id and both times set to non-zero, non-empty
// values, so that blanking or changing one of them is a real difference.
LogRecord reference_record() {
  LogRecord made = record("0123abcd", 50, LogAction::UPDATE, "mail",
                          {{"password", "secret"}, {"username", "ann"}});
  made.parent_id = "ffee0011";
  made.entry.edited = 40;
  return made;
}

// One row of the table: an edit made in place and the answers expected afterwards, still_equal
// from records_equal and still_same_change from same_change. The two answers differ just where the
// link was changed.
struct Change {
  const char* what;
  std::function<void(LogRecord&)> apply;
  bool still_equal;
  bool still_same_change;
};

// Record equality compares everything but times; the same change leaves the
// link out too.
TEST(RecordsEqual, ComparesEverythingButTimes) {
  // In the length row, the explicit size 7 keeps the trailing NUL in the string. A comparison that
  // stopped at the NUL would see the same six characters and miss the difference.
  const Change changes[] = {
      {"nothing", [](LogRecord&) {}, true, true},
      {"t", [](LogRecord& r) { r.t = -7; }, true, true},
      {"entry edited", [](LogRecord& r) { r.entry.edited = 999; }, true, true},
      {"id", [](LogRecord& r) { r.id = "0123abce"; }, false, false},
      {"parent_id", [](LogRecord& r) { r.parent_id = ""; }, false, true},
      {"parent_id and t", [](LogRecord& r) { r.parent_id = "x"; r.t = 1; }, false, true},
      {"action", [](LogRecord& r) { r.action = LogAction::ADD; }, false, false},
      {"entry_name", [](LogRecord& r) { r.entry_name = "Mail"; }, false, false},
      {"entry name", [](LogRecord& r) { r.entry.name = "other"; }, false, false},
      {"property value", [](LogRecord& r) { r.entry.properties["password"] = "Secret"; }, false,
       false},
      {"property value length",
       [](LogRecord& r) { r.entry.properties["password"] = std::string("secret\0", 7); }, false,
       false},
      {"property name",
       [](LogRecord& r) {
         // Erasing before adding keeps the count at two and the value at ann, so the property name
         // is the sole difference.
         r.entry.properties.erase("username");
         r.entry.properties["user"] = "ann";
       },
       false, false},
      {"extra property", [](LogRecord& r) { r.entry.properties["notes"] = ""; }, false, false},
      {"missing property", [](LogRecord& r) { r.entry.properties.erase("username"); }, false,
       false},
  };
  for (const Change& change : changes) {
    LogRecord changed = reference_record();
    change.apply(changed);
    EXPECT_EQ(records_equal(reference_record(), changed), change.still_equal) << change.what;
    // Asked both ways round, because an extra property on one side is a missing one on the other,
    // and a check that walked one side's properties alone could miss it.
    EXPECT_EQ(records_equal(changed, reference_record()), change.still_equal) << change.what;
    EXPECT_EQ(same_change(reference_record(), changed), change.still_same_change) << change.what;
    EXPECT_EQ(same_change(changed, reference_record()), change.still_same_change) << change.what;
  }
}

TEST(SplitLogs, SharedStartThenEachSidesRest) {
  for (const LogPair& pair : log_pairs()) {
    SCOPED_TRACE(pair.name);
    const auto split = split_logs(database_of(pair.local), database_of(pair.remote));
    EXPECT_EQ(ids_of(split.common), pair.common);
    EXPECT_EQ(ids_of(split.local_only), pair.local_only);
    EXPECT_EQ(ids_of(split.remote_only), pair.remote_only);
  }
}

TEST(SplitLogs, SharedRecordsAreTheLocalCopies) {
  const CopiesDifferingInTimes copies;
  const auto split = split_logs(copies.local, copies.remote);
  ASSERT_EQ(split.common.size(), 2u);
  EXPECT_EQ(split.common[0].t, 1);
  EXPECT_EQ(split.common[1].t, 2);
  EXPECT_EQ(split.common[1].entry.edited, 7);
  EXPECT_TRUE(split.local_only.empty());
  EXPECT_TRUE(split.remote_only.empty());
}

TEST(SplitLogs, RelinkedRecordIsNotShared) {
  const Database local = database_of({add("a", 1, "mail"), add("b", 2, "bank")});
  // Starting from a copy of local makes the changed link the one difference between the logs.
  Database remote = local;
  remote.log[1].parent_id = "elsewhere";

  const auto split = split_logs(local, remote);
  EXPECT_EQ(ids_of(split.common), Ids{"a"});
  EXPECT_EQ(ids_of(split.local_only), Ids{"b"});
  // The split does not pair up the two copies of b, though they are the same change; each side's
  // rest keeps its own, with its own parent id.
  EXPECT_EQ(ids_of(split.remote_only), Ids{"b"});
  EXPECT_EQ(split.remote_only[0].parent_id, "elsewhere");
}

}  // namespace
