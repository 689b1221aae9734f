// The merge of two parsed documents writes exactly the text of the merge of
// the models that database_from_json builds from them, and reports what that
// merge reports, for documents as other writers might leave them.
#include "sync/merged_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/document.hpp"
#include "data/document_edit.hpp"
#include "data/document_view.hpp"
#include "data/errors.hpp"
#include "json/reader.hpp"
#include "support/fixed_clock.hpp"
#include "support/model/merge_oracle.hpp"
#include "support/model/database.hpp"

namespace {

const test_support::FixedClock fixed_clock{0};

// Members out of order, repeated, missing or of other types, escapes, a log
// that is no array, records that share a start with each other or differ
// only in time or link, entries that are not their log's replay.
const char* const documents[] = {
    R"({})",
    R"({"log": {}, "entries": {"a": {}}})",
    R"({"entries": {"mail": {"name": "mail", "properties": {"password": "edited in place"}}, "zz": {}, "mail": {"name": "mail", "properties": {"password": "m", "notes": "\u0000"}}},
        "log": [{"action": "ADD", "id": "r1", "parent_id": "", "t": "10", "entry_name": "mail", "entry": {"name": "mail", "properties": {"password": "m", "notes": "\u0000"}}}]})",
    R"({"log": [{"action": "ADD"}, {"action": "REMOVE", "id": ""}]})",
    R"({"log": [{"action": "ADD", "id": "r1", "parent_id": "", "t": "10", "entry_name": "mail", "entry": {"name": "mail", "properties": {"password": "m", "notes": "\u0000"}}},
                {"action": "UPDATE", "id": "r2", "parent_id": "r1", "t": "20", "entry_name": "mail", "entry": {"name": "post", "properties": {"z": "1", "a": "2", "z": "3"}}}]})",
    R"({"log": [{"action": "ADD", "id": "r1", "parent_id": "", "t": "10", "entry_name": "mail", "entry": {"name": "mail", "properties": {"notes": "\u0000", "password": "m"}}},
                {"t": "15", "id": "x", "id": "s1", "action": "REMOVE", "entry_name": "mail", "parent_id": "r1", "entry": 3},
                {"action": "UPDATE", "id": "r2", "parent_id": "s1", "t": "20", "entry_name": "mail", "entry": {"name": "post", "properties": {"a": "2", "z": "3"}}}]})",
    R"({"name": "\u2028other\"", "log": [{"action": "ADD", "id": "r2", "parent_id": "elsewhere", "t": "5", "entry_name": "\u00e9", "entry": {"edited": "-3x", "properties": {"p": 1}}},
                {"action": "ADD", "id": "r1", "t": "10", "entry_name": "mail", "entry": {"name": "mail", "edited": "7", "properties": {"password": "m", "notes": "\u0000"}}},
                {"action": "UPDATE", "id": "r3", "parent_id": "r1", "t": 5, "entry_name": 4}]})",
};

// The names of each list of a report, then push_pending, as one text.
template <class Report>
std::string described(const Report& report, bool push_pending) {
  std::string text;
  for (const auto* names : {&report.added, &report.changed, &report.removed, &report.conflicts}) {
    text += " |";
    for (const auto& name : *names) text += " " + std::string(name);
  }
  return text + (push_pending ? " push" : "");
}

std::string merged_text_of_parses(const vault_json::ParsedText& local,
                                  const vault_json::ParsedText& remote) {
  const vault_sync::MergedDocument merged(vault_sync::merge_side(local.root()),
                                          vault_sync::merge_side(remote.root()));
  std::string text;
  merged.write(text);
  return text + described(merged.report(vault_data::entry_views(local.root())), merged.push_pending());
}

std::string merged_text_of_models(const vault_json::ParsedText& local,
                                  const vault_json::ParsedText& remote) {
  const auto merged = merge_oracle::merge_with_report(
      vault_data::database_from_json(local.root(), fixed_clock),
      vault_data::database_from_json(remote.root(), fixed_clock), fixed_clock);
  return std::string(vault_data::database_to_text(merged.result.merged).view()) +
         described(merged.report, merged.result.push_pending);
}

TEST(MergedDocument, WritesAndReportsAsTheMergeOfTheModels) {
  for (const char* local_text : documents) {
    for (const char* remote_text : documents) {
      SCOPED_TRACE(std::string("local ") + local_text + "\nremote " + remote_text);
      const auto local = vault_json::ParsedText::parse(local_text);
      const auto remote = vault_json::ParsedText::parse(remote_text);
      ASSERT_TRUE(local && remote);
      EXPECT_EQ(merged_text_of_parses(*local, *remote), merged_text_of_models(*local, *remote));
    }
  }
}

TEST(MergedDocument, RecordsAreRefusedWhereTheModelRefusesThem) {
  const auto parsed = vault_json::ParsedText::parse(R"({"log": [{"action": "ADD"}, {"action": "add"}]})");
  ASSERT_TRUE(parsed);
  EXPECT_THROW((void)vault_data::log_record_views(parsed->root()), vault_data::DatabaseLoadError);
  EXPECT_THROW((void)vault_data::database_from_json(parsed->root(), fixed_clock),
               vault_data::DatabaseLoadError);
}

// text after one change made with a clock reading now.
template <class Change>
std::string edited(const std::string& text, vault_data::Timestamp now, Change change) {
  const auto parsed = vault_json::ParsedText::parse(text);
  vault_data::DocumentEdit edit(parsed->root());
  change(edit, test_support::FixedClock(now));
  std::string written;
  edit.write(written);
  return written;
}

vault_data::Entry entry_with_password(const char* password) {
  return vault_data::Entry("mail", {{"password", password}});
}

// A device adds an entry while its clock runs an hour ahead; the clock is
// corrected and the device changes the password. Merged with its own earlier
// copy, and with another device's copy that changed something else, the
// device keeps its latest password, and no merge calls it a conflict.
TEST(MergedDocument, KeepsTheLatestEditOfADeviceWhoseClockSteppedBack) {
  constexpr vault_data::Timestamp hour = 36'000'000'000;
  constexpr vault_data::Timestamp corrected = 1'700'000'000'000'0000;
  const std::string start = edited("{}", corrected - 2 * hour, [](auto& edit, const auto& clock) {
    edit.add_entry(vault_data::Entry("bank", {{"password", "b"}}), clock);
  });
  const std::string added = edited(start, corrected + hour, [](auto& edit, const auto& clock) {
    edit.add_entry(entry_with_password("old"), clock);
  });
  const std::string latest = edited(added, corrected, [](auto& edit, const auto& clock) {
    edit.update_entry(entry_with_password("new"), clock);
  });
  const std::string other = edited(start, corrected - hour, [](auto& edit, const auto& clock) {
    edit.update_entry(vault_data::Entry("bank", {{"password", "c"}}), clock);
  });
  for (const std::string& remote_text : {start, added, other}) {
    SCOPED_TRACE(remote_text);
    const auto local = vault_json::ParsedText::parse(latest);
    const auto remote = vault_json::ParsedText::parse(remote_text);
    const vault_sync::MergedDocument merged(vault_sync::merge_side(local->root()),
                                            vault_sync::merge_side(remote->root()));
    std::string text;
    merged.write(text);
    const auto merged_parse = vault_json::ParsedText::parse(text);
    EXPECT_EQ(vault_data::DocumentView(merged_parse->root()).get_entry("mail").properties,
              entry_with_password("new").properties);
    EXPECT_TRUE(merged.report(vault_data::entry_views(local->root())).conflicts.empty());
  }
}

struct MergedText {
  std::string text;
  vault_sync::MergeReport report;
  bool push_pending;
};

MergedText merged_of(const std::string& local_text, const std::string& remote_text) {
  const auto local = vault_json::ParsedText::parse(local_text);
  const auto remote = vault_json::ParsedText::parse(remote_text);
  const vault_sync::MergedDocument merged(vault_sync::merge_side(local->root()),
                                          vault_sync::merge_side(remote->root()));
  MergedText result{{}, merged.report(vault_data::entry_views(local->root())), merged.push_pending()};
  merged.write(result.text);
  return result;
}

std::vector<std::string> entry_names_of(const std::string& text) {
  const auto parsed = vault_json::ParsedText::parse(text);
  return vault_data::DocumentView(parsed->root()).entry_names();
}

// Entries that the calls show but no record of the log made: the log missing,
// of another type, or holding only some of them. A merge with the document's
// own copy keeps every one, on either side, reports nothing removed and has
// nothing to push; merging the result with the copy again changes nothing.
TEST(MergedDocument, KeepsEntriesHeldOutsideTheLog) {
  const std::string entries =
      R"("entries": {"bank": {"name": "bank", "properties": {"password": "b"}, "edited": "50"}, "mail": {"name": "mail", "properties": {"password": "m"}}})";
  const std::string documents[] = {
      "{" + entries + "}",
      "{" + entries + R"(, "log": {}})",
      "{" + entries + R"(, "log": "damaged"})",
      "{" + entries + R"(, "log": [{"action": "ADD", "id": "r1", "parent_id": "", "t": "90", "entry_name": "mail", "entry": {"name": "mail", "properties": {"password": "m"}}}]})",
      "{" + entries + R"(, "log": [{"action": "ADD", "id": "r1", "parent_id": "", "t": "90", "entry_name": "bank", "entry": {"name": "bank", "properties": {"password": "old"}}}, {"action": "REMOVE", "id": "r2", "parent_id": "r1", "t": "95", "entry_name": "bank", "entry": {"name": "bank", "properties": {}}}]})",
  };
  const std::vector<std::string> both{"bank", "mail"};
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    const MergedText merged = merged_of(document, document);
    EXPECT_EQ(entry_names_of(merged.text), both);
    EXPECT_TRUE(merged.report.removed.empty());
    EXPECT_TRUE(merged.report.changed.empty());
    EXPECT_FALSE(merged.push_pending);
    for (const std::string& other : {merged.text, document}) {
      const MergedText again = merged_of(merged.text, other);
      EXPECT_EQ(again.text, merged.text);
      EXPECT_FALSE(again.push_pending);
      EXPECT_EQ(merged_of(other, merged.text).text, merged.text);
    }
    // Against an empty copy the entries are added on the one side and kept,
    // with a push pending, on the other.
    const MergedText local_held = merged_of(document, "{}");
    EXPECT_EQ(entry_names_of(local_held.text), both);
    EXPECT_TRUE(local_held.report.removed.empty());
    EXPECT_TRUE(local_held.push_pending);
    const MergedText remote_held = merged_of("{}", document);
    EXPECT_EQ(entry_names_of(remote_held.text), both);
    EXPECT_EQ(std::vector<std::string>(remote_held.report.added.begin(), remote_held.report.added.end()),
              both);
    EXPECT_FALSE(remote_held.push_pending);
  }
}

}  // namespace
