// The merge of two documents. The input is split at its first zero byte, which
// no JSON text contains, into the local and the remote document text; an input
// without one is merged with itself.
//
// For every pair, the merge that mergeDb and the vault run (MergedDocument over
// the two parses) is checked against the merge written apart from it in
// tests/cpp/support/model (merge_oracle): both give the same answer class
// (success; passphrase_conflict when the remote text does not load; an error
// when the local one does not) and, on success, the same text, push and report.
//
// What the merge promises, checked on the oracle for every pair that loads
// (a side's records are its log, then an ADD of each entry its log lacks):
// - it is deterministic and leaves both inputs unchanged;
// - every copy in merge order is the shared start (the longest prefix where the
//   records are equal, compared by records_equal) in the local copies,
//   followed by every record after it of either side, ordered by (t, id),
//   remote before local; the merged log is that order with each copy dropped
//   that a later copy is the same change of (same_change: equal but for link
//   and times). So no change stands twice, every change of either side is
//   there, and records of one id that differ in content all stay;
// - every record after the first is linked to the one before it, the first
//   keeps its own parent_id, and the entries are the replay of the merged log
//   (ADD and UPDATE set the entry under entry_name, REMOVE drops it), which
//   is the replay of every copy, edited being the last record's t (0 for an
//   empty log); so no entry of either side is lost without a REMOVE; a push
//   is pending exactly when the local side holds a change the remote lacks;
// - where both logs are as appending and merging make them (linked, each id
//   one change, no change twice): merging the result with the same remote copy again
//   writes the same text, and the remote side merging the result gets the
//   same entries, after which neither has to push;
// - a merge with itself changes nothing but that normal form: merge(a, a)
//   writes the same text as a's records reduced to the last copy of each
//   change and relinked, its entries replayed, edited as above and the name
//   empty (the merge result carries no name), and pushes nothing;
// - what it writes loads again and writes the same text;
// - the merge with a report merges alike; its report names the entries added,
//   changed (in name or properties) and removed relative to the local
//   document's entries, and as conflicts those that changes held by one side
//   only touch on both sides.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "data/record_view.hpp"
#include "fixed_clock.hpp"
#include "harness.hpp"
#include "json/reader.hpp"
#include "support/model/merge_oracle.hpp"
#include "sync/merged_document.hpp"

namespace {

using fuzz_support::require;
using vault_data::Database;
using vault_data::LogAction;
using vault_data::LogRecord;

const fuzz_support::FixedClock fixed_clock;

// Everything a record holds but its link, which the merge rewrites.
using RecordContent =
    std::tuple<std::string, vault_data::Timestamp, LogAction, vault_data::Plaintext,
               vault_data::Plaintext, vault_data::Properties, vault_data::Timestamp>;

RecordContent content_of(const LogRecord& record) {
  return {record.id,         record.t,           record.action,     record.entry_name,
          record.entry.name, record.entry.properties, record.entry.edited};
}

std::vector<RecordContent> contents_of(const std::vector<LogRecord>& records) {
  std::vector<RecordContent> contents;
  for (const LogRecord& record : records) contents.push_back(content_of(record));
  return contents;
}

// What same_change compares.
using Change = std::tuple<std::string, LogAction, vault_data::Plaintext, vault_data::Plaintext,
                          vault_data::Properties>;

Change change_of(const LogRecord& record) {
  return {record.id, record.action, record.entry_name, record.entry.name, record.entry.properties};
}

std::set<Change> changes_of(const std::vector<LogRecord>& log) {
  std::set<Change> changes;
  for (const LogRecord& record : log) changes.insert(change_of(record));
  return changes;
}

// order without every record that a later one is the same change of.
std::vector<LogRecord> last_copies(const std::vector<LogRecord>& order) {
  std::set<Change> later;
  std::vector<LogRecord> kept;
  for (auto record = order.rbegin(); record != order.rend(); ++record) {
    if (later.insert(change_of(*record)).second) kept.push_back(*record);
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

// Logs as appending and merging make them: each record linked to the one
// before it, each id naming one change, each change held once. A merge keeps
// a shared start in its own order and orders different changes of one id and
// time by side, so only such logs meet from both sides alike.
bool made_by_appending_and_merging(const Database& local, const Database& remote) {
  std::map<std::string, Change> change_of_id;
  for (const Database* side : {&local, &remote}) {
    if (changes_of(side->log).size() != side->log.size()) return false;
    for (std::size_t index = 1; index < side->log.size(); ++index) {
      if (side->log[index].parent_id != side->log[index - 1].id) return false;
    }
    for (const LogRecord& record : side->log) {
      const auto known = change_of_id.emplace(record.id, change_of(record)).first;
      if (known->second != change_of(record)) return false;
    }
  }
  return true;
}

// What a merged database looks like given its log: relinked and replayed.
Database normal_form(std::vector<LogRecord> log) {
  Database database(fixed_clock);
  for (std::size_t index = 1; index < log.size(); ++index) {
    log[index].parent_id = log[index - 1].id;
  }
  for (const LogRecord& record : log) {
    if (record.action == LogAction::REMOVE) {
      database.entries.erase(record.entry_name);
    } else {
      database.entries[record.entry_name] = record.entry;
    }
  }
  if (!log.empty()) database.edited = log.back().t;
  database.log = std::move(log);
  return database;
}

auto text_of(const Database& database) { return vault_data::database_to_text(database); }

// The entries alone, written out.
auto entries_text(const Database& database) {
  Database entries_only(fixed_clock);
  entries_only.entries = database.entries;
  return text_of(entries_only);
}

// What the entries hold, without when they were edited.
using EntryContents =
    std::map<vault_data::Plaintext, std::pair<vault_data::Plaintext, vault_data::Properties>>;

EntryContents contents_of_entries(const Database& database) {
  EntryContents contents;
  for (const auto& [name, entry] : database.entries) contents[name] = {entry.name, entry.properties};
  return contents;
}

std::size_t shared_start(const std::vector<LogRecord>& local, const std::vector<LogRecord>& remote) {
  std::size_t shared = 0;
  while (shared < local.size() && shared < remote.size() &&
         merge_oracle::records_equal(local[shared], remote[shared])) {
    ++shared;
  }
  return shared;
}

// Every copy in merge order: the shared start, then both tails by (t, id),
// remote first.
std::vector<LogRecord> every_copy(const Database& local_side, const Database& remote_side) {
  const std::vector<LogRecord> local = merge_oracle::records_of_side(local_side);
  const std::vector<LogRecord> remote = merge_oracle::records_of_side(remote_side);
  const std::size_t shared = shared_start(local, remote);
  std::vector<LogRecord> order(local.begin(), local.begin() + shared);
  std::vector<LogRecord> tail(remote.begin() + shared, remote.end());
  tail.insert(tail.end(), local.begin() + shared, local.end());
  std::stable_sort(tail.begin(), tail.end(), [](const LogRecord& a, const LogRecord& b) {
    return std::tie(a.t, a.id) < std::tie(b.t, b.id);
  });
  order.insert(order.end(), tail.begin(), tail.end());
  return order;
}

void check_merge(const Database& local, const Database& remote) {
  const auto local_text = text_of(local);
  const auto remote_text = text_of(remote);
  const merge_oracle::MergeResult result = merge_oracle::merge_databases(local, remote, fixed_clock);
  const merge_oracle::MergeResult again = merge_oracle::merge_databases(local, remote, fixed_clock);
  const auto merged_text = text_of(result.merged);
  require(text_of(again.merged) == merged_text && again.push_pending == result.push_pending,
          "merging again gives the same result");
  require(text_of(local) == local_text && text_of(remote) == remote_text,
          "the inputs stay unchanged");

  const auto& log = result.merged.log;
  const std::vector<LogRecord> order = every_copy(local, remote);
  const std::vector<LogRecord> expected = last_copies(order);
  require(contents_of(log) == contents_of(expected),
          "the merged log is the merge order with only the last copy of each change");
  if (!expected.empty()) {
    require(log.front().parent_id == expected.front().parent_id,
            "the first record keeps its parent_id");
  }

  require(merged_text == text_of(normal_form(log)),
          "the merged log is relinked and the entries are its replay");
  require(entries_text(result.merged) == entries_text(normal_form(order)),
          "replaying one copy of each change gives what replaying every copy gives");
  const std::set<Change> remote_changes = changes_of(merge_oracle::records_of_side(remote));
  const std::vector<LogRecord> local_records = merge_oracle::records_of_side(local);
  const bool lacked =
      std::any_of(local_records.begin(), local_records.end(), [&](const LogRecord& record) {
        return remote_changes.count(change_of(record)) == 0;
      });
  require(result.push_pending == lacked,
          "a push is pending when the local side holds a change the remote side lacks");
  for (const auto& named : local.entries) {
    require(result.merged.entries.count(named.first) != 0 ||
                std::any_of(log.begin(), log.end(), [&](const LogRecord& record) {
                  return record.action == LogAction::REMOVE && record.entry_name == named.first;
                }),
            "no local entry is lost without a REMOVE");
  }
  require(text_of(vault_data::database_from_text(merged_text, fixed_clock)) == merged_text,
          "the merged text loads and writes the same text");

  if (made_by_appending_and_merging(local, remote)) {
    const merge_oracle::MergeResult twice =
        merge_oracle::merge_databases(result.merged, remote, fixed_clock);
    require(text_of(twice.merged) == merged_text, "merging the same copy twice writes the same");
    const merge_oracle::MergeResult back =
        merge_oracle::merge_databases(remote, result.merged, fixed_clock);
    require(!back.push_pending &&
                !merge_oracle::merge_databases(result.merged, back.merged, fixed_clock).push_pending,
            "a round both ways settles with nothing to push");
    require(contents_of_entries(back.merged) == contents_of_entries(result.merged),
            "a round both ways gives both sides the same entries");
  }
}

std::vector<vault_data::Plaintext> sorted(std::set<vault_data::Plaintext, vault_data::TextOrder> names) {
  return {names.begin(), names.end()};
}

// The entry names of the changes that one log holds and the other lacks.
std::set<vault_data::Plaintext, vault_data::TextOrder> names_changed_only_in(
    const Database& side, const Database& other) {
  const std::set<Change> others = changes_of(merge_oracle::records_of_side(other));
  std::set<vault_data::Plaintext, vault_data::TextOrder> names;
  for (const LogRecord& record : merge_oracle::records_of_side(side)) {
    if (others.count(change_of(record)) == 0) names.insert(record.entry_name);
  }
  return names;
}

// The merge with a report merges alike and reports the difference of the
// local entries and the merged ones, and the names both sides changed.
void check_report(const Database& local, const Database& remote) {
  const merge_oracle::ReportedMerge reported =
      merge_oracle::merge_with_report(local, remote, fixed_clock);
  const merge_oracle::MergeResult plain = merge_oracle::merge_databases(local, remote, fixed_clock);
  require(text_of(reported.result.merged) == text_of(plain.merged) &&
              reported.result.push_pending == plain.push_pending,
          "the merge with a report merges alike");
  std::set<vault_data::Plaintext, vault_data::TextOrder> added, changed, removed;
  for (const auto& [name, entry] : plain.merged.entries) {
    const auto before = local.entries.find(name);
    if (before == local.entries.end()) {
      added.insert(name);
    } else if (before->second.name != entry.name || before->second.properties != entry.properties) {
      changed.insert(name);
    }
  }
  for (const auto& named : local.entries) {
    if (plain.merged.entries.count(named.first) == 0) removed.insert(named.first);
  }
  std::set<vault_data::Plaintext, vault_data::TextOrder> conflicts;
  const auto remote_names = names_changed_only_in(remote, local);
  for (const auto& name : names_changed_only_in(local, remote)) {
    if (remote_names.count(name) != 0) conflicts.insert(name);
  }
  require(reported.report.added == sorted(added) && reported.report.changed == sorted(changed) &&
              reported.report.removed == sorted(removed) &&
              reported.report.conflicts == sorted(conflicts),
          "the report tells the added, changed, removed and conflicting names");
}

void check_merge_with_itself(const Database& database) {
  const merge_oracle::MergeResult result = merge_oracle::merge_databases(database, database, fixed_clock);
  require(!result.push_pending, "a merge with itself pushes nothing");
  require(text_of(result.merged) ==
              text_of(normal_form(last_copies(merge_oracle::records_of_side(database)))),
          "a merge with itself gives the normal form");
}

// What mergeDb answers for a pair of texts.
enum class Answer { success, passphrase_conflict, error };

// The merge of the parses against the oracle's merge of the models of the
// same texts: the same answer, and on success the same text, push and report.
void check_merge_of_parses(std::string_view local_text, std::string_view remote_text) {
  std::optional<vault_json::ParsedText> local_parse, remote_parse;
  std::optional<vault_sync::MergeSide> local_side, remote_side;
  const auto read = [](std::string_view text, std::optional<vault_json::ParsedText>& parse,
                       std::optional<vault_sync::MergeSide>& side) {
    parse = vault_json::ParsedText::parse(text);
    if (!parse) return false;
    try {
      side.emplace(vault_sync::merge_side(parse->root()));
    } catch (const vault_data::DatabaseLoadError&) {
      return false;
    }
    return true;
  };
  Answer of_parses = Answer::success;
  if (!read(remote_text, remote_parse, remote_side)) {
    of_parses = Answer::passphrase_conflict;
  } else if (!read(local_text, local_parse, local_side)) {
    of_parses = Answer::error;
  }

  std::optional<Database> local, remote;
  Answer of_models = Answer::success;
  try {
    remote.emplace(vault_data::database_from_text(remote_text, fixed_clock));
    try {
      local.emplace(vault_data::database_from_text(local_text, fixed_clock));
    } catch (const vault_data::DatabaseLoadError&) {
      of_models = Answer::error;
    }
  } catch (const vault_data::DatabaseLoadError&) {
    of_models = Answer::passphrase_conflict;
  }
  require(of_parses == of_models, "the merge of the parses answers as the oracle's merge");
  if (of_parses != Answer::success) return;

  const vault_sync::MergedDocument merged(std::move(*local_side), std::move(*remote_side));
  std::string written;
  merged.write(written);
  const merge_oracle::ReportedMerge reported =
      merge_oracle::merge_with_report(*local, *remote, fixed_clock);
  require(written == text_of(reported.result.merged).view() &&
              merged.push_pending() == reported.result.push_pending,
          "the merge of the parses writes and pushes as the oracle's merge");
  const vault_sync::MergeReport report = merged.report(vault_data::entry_views(local_parse->root()));
  require(report.added == reported.report.added && report.changed == reported.report.changed &&
              report.removed == reported.report.removed &&
              report.conflicts == reported.report.conflicts,
          "the merge of the parses reports as the oracle's merge");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::text_of(data, size);
  const std::size_t split = input.find('\0');
  const std::string_view local_text = input.substr(0, split);
  const std::string_view remote_text =
      split == std::string_view::npos ? input : input.substr(split + 1);

  check_merge_of_parses(local_text, remote_text);
  std::optional<Database> local, remote;
  try {
    local.emplace(vault_data::database_from_text(local_text, fixed_clock));
    remote.emplace(vault_data::database_from_text(remote_text, fixed_clock));
  } catch (const vault_data::DatabaseLoadError&) {
    return 0;
  }

  check_merge(*local, *remote);
  check_merge(*remote, *local);
  check_report(*local, *remote);
  check_merge_with_itself(*local);
  check_merge_with_itself(*remote);
  check_merge_with_itself(merge_oracle::merge_databases(*local, *remote, fixed_clock).merged);
  return 0;
}
