// The merge of two documents. The input is split at its first zero byte, which
// no JSON text contains, into the local and the remote document text; an input
// without one is merged with itself.
//
// What the merge promises, checked on every pair that loads:
// - it is deterministic and leaves both inputs unchanged;
// - the merged log is the shared start (the longest prefix where the records
//   are equal, compared by records_equal) once, in the local copies, followed by
//   every record after it of either side, each exactly once, ordered by (t, id).
//   Records are never merged by id: a duplicate id inside one log stays as
//   many times as it occurs, and an id in both tails appears twice;
// - every record after the first is linked to the one before it, the first
//   keeps its own parent_id, and the entries are the replay of the merged log
//   (ADD and UPDATE set the entry under entry_name, REMOVE drops it), edited
//   being the last record's t (0 for an empty log); a push is pending exactly
//   when the local side had records past the shared start;
// - a merge with itself changes nothing but that normal form: merge(a, a)
//   writes the same text as a with its log relinked, its entries replayed,
//   edited as above and the name empty (the merge result carries no name),
//   and pushes nothing;
// - what it writes loads again and writes the same text.

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "fixed_clock.hpp"
#include "harness.hpp"
#include "sync/merge.hpp"

namespace {

using fuzz_support::require;
using vault_data::Database;
using vault_data::LogAction;
using vault_data::LogRecord;

const fuzz_support::FixedClock fixed_clock;

// Everything a record holds but its link, which the merge rewrites.
using RecordContent = std::tuple<std::string, vault_data::Timestamp, LogAction, vault_data::Plaintext,
                                 vault_data::Plaintext, vault_data::Properties, vault_data::Timestamp>;

RecordContent content_of(const LogRecord& record) {
  return {record.id,         record.t,           record.action,     record.entry_name,
          record.entry.name, record.entry.properties, record.entry.edited};
}

std::vector<RecordContent> contents_of(std::vector<LogRecord>::const_iterator begin,
                                       std::vector<LogRecord>::const_iterator end) {
  std::vector<RecordContent> contents;
  for (auto record = begin; record != end; ++record) contents.push_back(content_of(*record));
  return contents;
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

std::size_t shared_start(const Database& local, const Database& remote) {
  std::size_t shared = 0;
  while (shared < local.log.size() && shared < remote.log.size() &&
         vault_sync::records_equal(local.log[shared], remote.log[shared])) {
    ++shared;
  }
  return shared;
}

void check_merge(const Database& local, const Database& remote) {
  const auto local_text = text_of(local);
  const auto remote_text = text_of(remote);
  const vault_sync::MergeResult result = vault_sync::merge_databases(local, remote, fixed_clock);
  const vault_sync::MergeResult again = vault_sync::merge_databases(local, remote, fixed_clock);
  const auto merged_text = text_of(result.merged);
  require(text_of(again.merged) == merged_text && again.push_pending == result.push_pending,
          "merging again gives the same result");
  require(text_of(local) == local_text && text_of(remote) == remote_text,
          "the inputs stay unchanged");

  const auto& log = result.merged.log;
  const std::size_t shared = shared_start(local, remote);
  require(log.size() == local.log.size() + remote.log.size() - shared,
          "the merged log holds the shared start once and both tails");
  require(contents_of(log.begin(), log.begin() + shared) ==
              contents_of(local.log.begin(), local.log.begin() + shared),
          "the merged log begins with the shared start");

  std::vector<RecordContent> tail = contents_of(log.begin() + shared, log.end());
  std::vector<RecordContent> both_tails = contents_of(local.log.begin() + shared, local.log.end());
  const std::vector<RecordContent> remote_tail =
      contents_of(remote.log.begin() + shared, remote.log.end());
  both_tails.insert(both_tails.end(), remote_tail.begin(), remote_tail.end());
  std::sort(tail.begin(), tail.end());
  std::sort(both_tails.begin(), both_tails.end());
  require(tail == both_tails, "every tail record of either side appears exactly once");
  for (std::size_t index = shared + 1; index < log.size(); ++index) {
    require(std::tie(log[index - 1].t, log[index - 1].id) <= std::tie(log[index].t, log[index].id),
            "the tail is ordered by time, then id");
  }
  if (shared > 0) {
    require(log.front().parent_id == local.log.front().parent_id,
            "the first record keeps its parent_id");
  }

  require(merged_text == text_of(normal_form(log)),
          "the merged log is relinked and the entries are its replay");
  require(result.push_pending == (local.log.size() > shared),
          "a push is pending when the local side had records past the shared start");
  require(text_of(vault_data::database_from_text(merged_text, fixed_clock)) == merged_text,
          "the merged text loads and writes the same text");
}

void check_merge_with_itself(const Database& database) {
  const vault_sync::MergeResult result = vault_sync::merge_databases(database, database, fixed_clock);
  require(!result.push_pending, "a merge with itself pushes nothing");
  require(text_of(result.merged) == text_of(normal_form(database.log)),
          "a merge with itself gives the normal form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::text_of(data, size);
  const std::size_t split = input.find('\0');
  const std::string_view local_text = input.substr(0, split);
  const std::string_view remote_text =
      split == std::string_view::npos ? input : input.substr(split + 1);

  std::optional<Database> local, remote;
  try {
    local.emplace(vault_data::database_from_text(local_text, fixed_clock));
    remote.emplace(vault_data::database_from_text(remote_text, fixed_clock));
  } catch (const vault_data::DatabaseLoadError&) {
    return 0;
  }

  check_merge(*local, *remote);
  check_merge(*remote, *local);
  check_merge_with_itself(*local);
  check_merge_with_itself(*remote);
  check_merge_with_itself(vault_sync::merge_databases(*local, *remote, fixed_clock).merged);
  return 0;
}
