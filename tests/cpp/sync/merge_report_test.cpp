/*
 * Checks the lists of entry names with which a merge tells what it did to the local document. The
 * table in report_cases runs through both the model merge and the merge of parsed texts, and both
 * must give the expected lists. The other two tests cover what that table leaves out: an entry
 * that differs from its own log, and the fields_lost list, which is checked on parsed texts. In
 * all of them the logs are first replayed into entries, since the report speaks of entries and not
 * of records.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "sync/log_fixtures.hpp"
#include "sync/merged_document.hpp"
#include "support/model/merge_oracle.hpp"
#include "support/model/database.hpp"

namespace {

using namespace sync_fixtures;
using merge_oracle::merge_databases;
using merge_oracle::merge_with_report;
using merge_oracle::replay_log;
using Names = std::vector<std::string>;

// Copying to plain strings lets a whole list be compared at once, order included. Expected names
// must therefore stand in the report's order: remote adds of shop, auto and zoo are expected as
// auto, shop, zoo.
Names names_of(const std::vector<vault_data::Plaintext>& names) {
  return Names(names.begin(), names.end());
}

// A document as the local file holds it: its entries are its log's replay.
Database document_of(std::vector<LogRecord> records) {
  Database database = database_of(std::move(records));
  replay_log(database);
  return database;
}

// The lists tell the local side's view. A name in conflicts may stand in another list too: if both
// sides edit mail and the remote edit is later, mail is changed and in conflict; if the local edit
// is later, the local entry stays as it was and mail is in conflicts alone.
struct ReportCase {
  const char* name;
  std::vector<LogRecord> local;
  std::vector<LogRecord> remote;
  Names added;
  Names changed;
  Names removed;
  Names conflicts;
};

// Records take an id, a time, an entry name and a password. The shared ones have times 1 and 2 and
// the differing ones start at 4, so in the cases built on them the times of the tails decide which
// side wins.
std::vector<ReportCase> report_cases() {
  const LogRecord mail = add("mail", 1, "mail", "m");
  const LogRecord bank = add("bank", 2, "bank", "b");
  const LogRecord shared[] = {mail, bank};
  const auto after_shared = [&](std::vector<LogRecord> more) {
    std::vector<LogRecord> log(std::begin(shared), std::end(shared));
    log.insert(log.end(), more.begin(), more.end());
    return log;
  };
  // Some results follow from comparing end states. A bank removed locally at 5 and edited remotely
  // at 6 counts as added, because the local document no longer held it. With several edits, mail
  // is set remotely at 9 and again at 10 but is named once, and the local add of shop is not
  // reported. An empty remote removes nothing: an entry goes through a REMOVE record, not through
  // being absent.
  return {
      {"the same logs", after_shared({}), after_shared({}), {}, {}, {}, {}},
      {"remote adds, out of name order", after_shared({}),
       after_shared({add("r1", 5, "shop"), add("r2", 6, "auto"), add("r3", 7, "zoo")}),
       {"auto", "shop", "zoo"}, {}, {}, {}},
      {"remote edits", after_shared({}), after_shared({update("r", 5, "mail", "new")}), {},
       {"mail"}, {}, {}},
      {"remote removes", after_shared({}), after_shared({remove("r", 5, "bank")}), {}, {},
       {"bank"}, {}},
      {"remote edits the entry to what it held", after_shared({}),
       after_shared({update("r", 5, "mail", "m")}), {}, {}, {}, {}},
      {"only local changes", after_shared({add("l1", 5, "shop"), remove("l2", 6, "mail")}),
       after_shared({}), {}, {}, {}, {}},
      {"both edit, the remote later", after_shared({update("l", 5, "mail", "local")}),
       after_shared({update("r", 6, "mail", "remote")}), {}, {"mail"}, {}, {"mail"}},
      {"both edit, the local later", after_shared({update("l", 6, "mail", "local")}),
       after_shared({update("r", 5, "mail", "remote")}), {}, {}, {}, {"mail"}},
      {"local removes, the remote edits later", after_shared({remove("l", 5, "bank")}),
       after_shared({update("r", 6, "bank", "remote")}), {"bank"}, {}, {}, {"bank"}},
      {"local edits, the remote removes later", after_shared({update("l", 5, "bank", "local")}),
       after_shared({remove("r", 6, "bank")}), {}, {}, {"bank"}, {"bank"}},
      {"both edit several names", after_shared({update("l1", 5, "mail", "l"), update("l2", 6, "bank", "l"), add("l3", 7, "shop")}),
       after_shared({update("r1", 8, "bank", "r"), update("r2", 9, "mail", "r"), update("r3", 10, "mail", "r2")}),
       {}, {"bank", "mail"}, {}, {"bank", "mail"}},
      // The remote holds the local edit, relinked behind its own: no conflict.
      {"a change both hold at other places", after_shared({update("l", 5, "mail", "local")}),
       after_shared({add("r", 4, "shop"), update("l", 5, "mail", "local")}), {"shop"}, {}, {},
       {}},
      {"nothing shared", {add("l", 1, "mail", "local")}, {add("r", 2, "mail", "remote")}, {},
       {"mail"}, {}, {"mail"}},
      {"local empty", {}, after_shared({}), {"bank", "mail"}, {}, {}, {}},
      {"remote empty", after_shared({}), {}, {}, {}, {}, {}},
  };
}

// A template, so that it takes the report of either merge; it needs just these four lists.
// fields_lost is not compared here.
template <class Report>
void expect_report(const Report& report, const ReportCase& expected) {
  EXPECT_EQ(names_of(report.added), expected.added);
  EXPECT_EQ(names_of(report.changed), expected.changed);
  EXPECT_EQ(names_of(report.removed), expected.removed);
  EXPECT_EQ(names_of(report.conflicts), expected.conflicts);
}

TEST(MergeReport, TellsWhatTheMergeDidToTheLocalEntries) {
  for (const ReportCase& report_case : report_cases()) {
    SCOPED_TRACE(report_case.name);
    const Database local = document_of(report_case.local);
    const Database remote = document_of(report_case.remote);
    const auto reported = merge_with_report(local, remote, fixed_clock);
    expect_report(reported.report, report_case);

    // The same merge as without a report, whether the inputs are copied or taken.
    const auto plain = merge_databases(local, remote, fixed_clock);
    // Asking for a report must not alter the merge itself, so the merged databases are compared in
    // full as text, and the push flag after them.
    EXPECT_EQ(describe(reported.result.merged), describe(plain.merged));
    EXPECT_EQ(reported.result.push_pending, plain.push_pending);

    // The merge of the documents' parses reports the same.
    const auto local_text = text_keeping_times(local);
    const auto remote_text = text_keeping_times(remote);
    const auto local_parse = vault_json::ParsedText::parse(local_text.view());
    const auto remote_parse = vault_json::ParsedText::parse(remote_text.view());
    const vault_sync::MergedDocument merged(vault_sync::merge_side(local_parse->root()),
                                            vault_sync::merge_side(remote_parse->root()));
    expect_report(merged.report(vault_data::entry_views(local_parse->root())), report_case);
  }
}

// The report compares with the local document's entries, not with its log.
TEST(MergeReport, ComparesWithTheEntriesOfTheLocalDocument) {
  Database local = document_of({add("mail", 1, "mail", "m")});
  // The log still says "m" while the entry says otherwise. Merging the document with itself brings
  // no foreign change, yet replaying the log puts "m" back, and that difference must be reported
  // as a change to mail.
  local.entries.at("mail").properties["password"] = "edited in place";
  const auto reported = merge_with_report(local, local, fixed_clock);
  EXPECT_EQ(names_of(reported.report.changed), Names{"mail"});
}

// A change that drops a URL list, an otp secret, tags or a custom field is
// named in fields_lost; one that changes them, adds them, or drops other
// properties is not, nor is an entry removed whole.
TEST(MergeReport, NamesTheChangedEntriesThatLostAField) {
  // One property of each kind whose loss is reported, next to password and colour, whose loss is
  // not.
  const Properties with_fields{{"password", "p"},       {"urls", "https://a\nhttps://b"},
                               {"otp", "otpauth://x"},  {"tags", "work"},
                               {"field:pin", "1"},      {"hidden:code", "2"},
                               {"colour", "red"}};
  // The name must be one of with_fields: erasing the end iterator that find gives for a missing
  // name is undefined.
  const auto without = [&](std::string_view dropped) {
    Properties kept = with_fields;
    kept.erase(kept.find(dropped));
    return kept;
  };
  Properties changed_fields = with_fields;
  // Two addresses become one, but the urls property is still there, so this counts as changed and
  // not as lost.
  changed_fields.at("urls") = "https://c";
  changed_fields.at("hidden:code") = "3";
  Properties added_field = with_fields;
  added_field.emplace("field:new", "4");
  // An UPDATE carries the entry's whole set of properties, so what it leaves out is dropped. The
  // first case leaves out five reported fields at once and still names mail a single time.
  const struct {
    const char* label;
    std::vector<LogRecord> remote_changes;
    Names fields_lost;
  } cases[] = {
      {"three properties only", {record("r", 5, LogAction::UPDATE, "mail", {{"password", "q"}, {"notes", ""}, {"username", ""}})}, {"mail"}},
      {"the urls", {record("r", 5, LogAction::UPDATE, "mail", without("urls"))}, {"mail"}},
      {"the otp", {record("r", 5, LogAction::UPDATE, "mail", without("otp"))}, {"mail"}},
      {"the tags", {record("r", 5, LogAction::UPDATE, "mail", without("tags"))}, {"mail"}},
      {"a shown field", {record("r", 5, LogAction::UPDATE, "mail", without("field:pin"))}, {"mail"}},
      {"a hidden field", {record("r", 5, LogAction::UPDATE, "mail", without("hidden:code"))}, {"mail"}},
      {"another client's property", {record("r", 5, LogAction::UPDATE, "mail", without("colour"))}, {}},
      {"fields changed", {record("r", 5, LogAction::UPDATE, "mail", changed_fields)}, {}},
      {"a field added", {record("r", 5, LogAction::UPDATE, "mail", added_field)}, {}},
      {"the entry removed", {remove("r", 5, "mail")}, {}},
  };
  for (const auto& report_case : cases) {
    SCOPED_TRACE(report_case.label);
    std::vector<LogRecord> shared{record("a", 1, LogAction::ADD, "mail", with_fields), add("b", 2, "bank")};
    std::vector<LogRecord> remote_log = shared;
    // The change at time 5 follows the shared records, so the remote log extends the local one and
    // its change wins without a conflict.
    remote_log.insert(remote_log.end(), report_case.remote_changes.begin(), report_case.remote_changes.end());
    const auto local_text = text_keeping_times(document_of(shared));
    const auto remote_text = text_keeping_times(document_of(remote_log));
    const auto local_parse = vault_json::ParsedText::parse(local_text.view());
    const auto remote_parse = vault_json::ParsedText::parse(remote_text.view());
    const vault_sync::MergedDocument merged(vault_sync::merge_side(local_parse->root()),
                                            vault_sync::merge_side(remote_parse->root()));
    const auto report = merged.report(vault_data::entry_views(local_parse->root()));
    EXPECT_EQ(names_of(report.fields_lost), report_case.fields_lost);
    // Every name lost is a name changed.
    for (const auto& lost : report.fields_lost) EXPECT_EQ(names_of(report.changed), Names{std::string(lost)});
  }
}

}  // namespace
