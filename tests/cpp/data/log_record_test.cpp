#include <set>
#include <string>

#include <gtest/gtest.h>

#include "data/model.hpp"
#include "support/step_clock.hpp"

namespace {

using vault_data::LogAction;

TEST(LogAction, TextsAreExactAndCaseSensitive) {
  const struct {
    LogAction action;
    const char* text;
  } cases[] = {{LogAction::ADD, "ADD"}, {LogAction::REMOVE, "REMOVE"}, {LogAction::UPDATE, "UPDATE"}};
  for (const auto& c : cases) {
    EXPECT_EQ(vault_data::action_to_text(c.action), c.text);
    EXPECT_EQ(vault_data::action_from_text(c.text), c.action);
  }
  // Near misses give an empty optional, not the closest action: other case, a space at either end,
  // or a longer word that starts with a valid one.
  for (const char* unknown : {"", "add", "Add", "ADD ", " ADD", "DELETE", "REMOVED"}) {
    EXPECT_FALSE(vault_data::action_from_text(unknown).has_value()) << "'" << unknown << "'";
  }
}

TEST(NewLogId, IsThirtyTwoLowercaseHexCharacters) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = vault_data::new_log_id();
    ASSERT_EQ(id.size(), 32u) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    seen.insert(id);
  }
  // 128 random bits: a repeat among 200 would mean the words are not drawn afresh.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(MakeLogRecord, CopiesItsArgumentsAndReadsTheClockOnce) {
  test_support::StepClock clock(7000);
  const vault_data::Entry entry("mail", {{"username", "u"}});
  const vault_data::LogRecord record =
      vault_data::make_log_record("parent", LogAction::UPDATE, "other name", entry, clock, 100);
  EXPECT_EQ(record.parent_id, "parent");
  EXPECT_EQ(record.action, LogAction::UPDATE);
  EXPECT_EQ(record.entry_name, "other name");
  EXPECT_EQ(record.entry.name, "mail");
  EXPECT_EQ(record.entry.properties, entry.properties);
  EXPECT_EQ(record.t, 7000);
  EXPECT_EQ(clock.peek(), 7001);
  EXPECT_EQ(record.id.size(), 32u);
}

// A clock behind the newest record (stepped back by a correction) gives way
// to it by one microsecond, the unit documents keep; a clock ahead is taken.
TEST(NextRecordTime, IsNeverEarlierThanTheNewestRecord) {
  EXPECT_EQ(vault_data::next_record_time(5000, std::nullopt), 5000);
  EXPECT_EQ(vault_data::next_record_time(5000, 4000), 5000);
  EXPECT_EQ(vault_data::next_record_time(5000, 5000), 5010);
  EXPECT_EQ(vault_data::next_record_time(5000, 90000), 90010);
  EXPECT_EQ(vault_data::next_record_time(5000, INT64_MAX - 3), INT64_MAX);
}

}  // namespace
