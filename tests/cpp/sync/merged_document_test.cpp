// The merge of two parsed documents writes exactly the text of the merge of
// the models that database_from_json builds from them, and reports what that
// merge reports, for documents as other writers might leave them.
#include "sync/merged_document.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "json/reader.hpp"
#include "support/fixed_clock.hpp"
#include "sync/merge.hpp"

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
std::string described(const vault_sync::MergeReport& report, bool push_pending) {
  std::string text;
  for (const auto* names : {&report.added, &report.changed, &report.removed, &report.conflicts}) {
    text += " |";
    for (const auto& name : *names) text += " " + std::string(name);
  }
  return text + (push_pending ? " push" : "");
}

std::string merged_text_of_parses(const vault_json::ParsedText& local,
                                  const vault_json::ParsedText& remote) {
  const vault_sync::MergedDocument merged(vault_data::log_record_views(local.root()),
                                          vault_data::log_record_views(remote.root()));
  std::string text;
  merged.write(text);
  return text + described(merged.report(vault_data::entry_views(local.root())), merged.push_pending());
}

std::string merged_text_of_models(const vault_json::ParsedText& local,
                                  const vault_json::ParsedText& remote) {
  const auto merged = vault_sync::merge_with_report(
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

}  // namespace
