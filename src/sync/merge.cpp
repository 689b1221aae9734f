#include "sync/merge.hpp"

#include <string_view>
#include <type_traits>
#include <utility>

#include "sync/merge_order.hpp"

namespace vault_sync {

using vault_data::Database;
using vault_data::Entry;
using vault_data::EntryView;
using vault_data::LogRecord;
using vault_data::LogRecordView;

namespace {

// record at the end of log, linked to the record last in the log before it;
// the first record of an empty log keeps its own parent. This one copies.
void append_linked(std::vector<LogRecord>& log, const LogRecord& record) {
  LogRecord& copy = log.emplace_back();
  copy.id = record.id;
  copy.parent_id = log.size() > 1 ? log[log.size() - 2].id : record.parent_id;
  copy.t = record.t;
  copy.action = record.action;
  copy.entry_name = record.entry_name;
  copy.entry = record.entry;
}

// The same for a record that may be taken: it moves, and its parent is only
// rewritten where the link differs.
void append_linked(std::vector<LogRecord>& log, LogRecord& record) {
  LogRecord& moved = log.emplace_back(std::move(record));
  if (log.size() > 1 && moved.parent_id != log[log.size() - 2].id) {
    moved.parent_id = log[log.size() - 2].id;
  }
}

// The entries that replaying log gives, each surviving entry copied once,
// into a map built in key order.
vault_data::Entries replayed_entries(const std::vector<LogRecord>& log) {
  std::vector<const LogRecord*> records;
  records.reserve(log.size());
  for (const LogRecord& record : log) records.push_back(&record);
  vault_data::Entries entries;
  for (const LogRecord* record : surviving_records(records)) {
    entries.emplace_hint(entries.end(), record->entry_name, record->entry);
  }
  return entries;
}

}  // namespace

bool same_content(const Entry& a, const Entry& b) {
  return a.name == b.name && a.properties == b.properties;
}

bool same_content(const EntryView& a, const EntryView& b) {
  return a.name == b.name && a.properties == b.properties;
}

namespace {

// Of either form of record.
template <class Record>
bool same_change_of(const Record& a, const Record& b) {
  return a.id == b.id && a.action == b.action && a.entry_name == b.entry_name &&
         same_content(a.entry, b.entry);
}

template <class Record>
bool records_equal_of(const Record& a, const Record& b) {
  return same_change_of(a, b) && a.parent_id == b.parent_id;
}

}  // namespace

bool same_change(const LogRecord& a, const LogRecord& b) { return same_change_of(a, b); }
bool same_change(const LogRecordView& a, const LogRecordView& b) { return same_change_of(a, b); }
bool records_equal(const LogRecord& a, const LogRecord& b) { return records_equal_of(a, b); }
bool records_equal(const LogRecordView& a, const LogRecordView& b) { return records_equal_of(a, b); }

LogSplit split_logs(const Database& local, const Database& remote) {
  const auto& local_log = local.log;
  const auto& remote_log = remote.log;
  const std::size_t shared = shared_start(local_log.data(), local_log.size(), remote_log.data(),
                                          remote_log.size(), [](std::size_t) {});
  const auto local_split = local_log.begin() + static_cast<std::ptrdiff_t>(shared);
  const auto remote_split = remote_log.begin() + static_cast<std::ptrdiff_t>(shared);
  LogSplit split;
  split.common.assign(local_log.begin(), local_split);
  split.local_only.assign(local_split, local_log.end());
  split.remote_only.assign(remote_split, remote_log.end());
  return split;
}

void append_records(Database& database, std::vector<LogRecord> records) {
  database.log.reserve(database.log.size() + records.size());
  for (LogRecord& record : records) {
    if (!database.log.empty()) record.parent_id = database.log.back().id;
    database.log.push_back(std::move(record));
  }
  replay_log(database);
}

void replay_log(Database& database) {
  database.entries = replayed_entries(database.log);
  if (!database.log.empty()) database.edited = database.log.back().t;
}

namespace {

// The merge of Source = const Database, which copies each record it keeps
// once, or of Source = Database, whose records it takes.
// With a report to fill, it also names the entries of the changes that one
// side alone held, and compares the entries before and after.
template <class Source>
MergeResult merge_into_new(Source& local, Source& remote, const vault_data::Clock& clock,
                           MergeReport* report = nullptr) {
  const auto order = merge_order(local.log, remote.log);
  using Record = std::remove_reference_t<decltype(local.log.front())>;

  // Each kept record linked to the one before it; then one replay. A change
  // that only the local side holds is one to push.
  MergeResult result{Database(clock), false};
  std::vector<LogRecord>& log = result.merged.log;
  log.reserve(order.size());
  std::vector<std::string_view> changed_locally;
  std::vector<std::string_view> changed_remotely;
  for (const PlacedRecord<Record>& placed : order) {
    if (placed.sides == kNoSide) continue;
    if (placed.sides == kLocalSide) result.push_pending = true;
    append_linked(log, *placed.record);
    // The log has its room reserved: its records stay where they are.
    if (report != nullptr && placed.sides == kLocalSide) {
      changed_locally.push_back(log.back().entry_name.view());
    }
    if (report != nullptr && placed.sides == kRemoteSide) {
      changed_remotely.push_back(log.back().entry_name.view());
    }
  }
  replay_log(result.merged);
  if (report != nullptr) {
    *report = report_of(local.entries, result.merged.entries, std::move(changed_locally),
                        std::move(changed_remotely));
  }
  return result;
}

}  // namespace

MergeResult merge_databases(const Database& local, const Database& remote,
                            const vault_data::Clock& clock) {
  return merge_into_new(local, remote, clock);
}

MergeResult merge_databases(Database&& local, Database&& remote, const vault_data::Clock& clock) {
  return merge_into_new(local, remote, clock);
}

ReportedMerge merge_with_report(const Database& local, const Database& remote,
                                const vault_data::Clock& clock) {
  MergeReport report;
  MergeResult result = merge_into_new(local, remote, clock, &report);
  return {std::move(result), std::move(report)};
}

// The local entries are only read, never taken, so the report compares with
// them as they were.
ReportedMerge merge_with_report(Database&& local, Database&& remote,
                                const vault_data::Clock& clock) {
  MergeReport report;
  MergeResult result = merge_into_new(local, remote, clock, &report);
  return {std::move(result), std::move(report)};
}

}  // namespace vault_sync
