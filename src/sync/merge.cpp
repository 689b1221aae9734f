#include "sync/merge.hpp"

#include "sync/last_copies.hpp"
#include "sync/position_table.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace vault_sync {

using vault_data::Database;
using vault_data::Entry;
using vault_data::LogAction;
using vault_data::LogRecord;

namespace {


// Time first; among equal times the id, so that both devices of a pair that
// merge each other's copies arrive at the same order.
bool earlier_in_tail(const LogRecord& a, const LogRecord& b) {
  return std::tie(a.t, a.id) < std::tie(b.t, b.id);
}

// The length of the start that both logs share, record for record; each
// shared position is handed to on_shared as it is found, while its records
// are at hand. The ids' characters lie elsewhere and are asked for ahead.
template <class OnShared>
std::size_t shared_start(const std::vector<LogRecord>& local, const std::vector<LogRecord>& remote,
                         OnShared on_shared) {
  std::size_t shared = 0;
  while (shared < local.size() && shared < remote.size()) {
    if (shared + kReadAhead < local.size() && shared + kReadAhead < remote.size()) {
      read_soon(local[shared + kReadAhead].id.data());
      read_soon(remote[shared + kReadAhead].id.data());
    }
    if (!records_equal(local[shared], remote[shared])) break;
    on_shared(shared);
    ++shared;
  }
  return shared;
}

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

// The entries that replaying log gives: each name's last ADD or UPDATE, unless
// a REMOVE came after it. Names are looked up by hash while replaying, and
// each surviving entry is copied once, into a map built in key order.
vault_data::Entries replayed_entries(const std::vector<LogRecord>& log) {
  std::unordered_map<std::string_view, const LogRecord*> latest;
  latest.reserve(log.size());
  for (const LogRecord& record : log) {
    switch (record.action) {
      case LogAction::ADD:
      case LogAction::UPDATE:
        // ADD of a present name replaces it; UPDATE of a missing one creates it.
        latest.insert_or_assign(record.entry_name, &record);
        break;
      case LogAction::REMOVE:
        latest.erase(record.entry_name);
        break;
    }
  }
  std::vector<const LogRecord*> survivors;
  survivors.reserve(latest.size());
  for (const auto& named : latest) survivors.push_back(named.second);
  std::sort(survivors.begin(), survivors.end(), [](const LogRecord* a, const LogRecord* b) {
    return a->entry_name < b->entry_name;
  });
  vault_data::Entries entries;
  for (const LogRecord* record : survivors) {
    entries.emplace_hint(entries.end(), record->entry_name, record->entry);
  }
  return entries;
}

}  // namespace

bool same_content(const Entry& a, const Entry& b) {
  return a.name == b.name && a.properties == b.properties;
}

bool same_change(const LogRecord& a, const LogRecord& b) {
  return a.id == b.id && a.action == b.action && a.entry_name == b.entry_name &&
         same_content(a.entry, b.entry);
}

bool records_equal(const LogRecord& a, const LogRecord& b) {
  return same_change(a, b) && a.parent_id == b.parent_id;
}

LogSplit split_logs(const Database& local, const Database& remote) {
  const auto& local_log = local.log;
  const auto& remote_log = remote.log;
  const std::size_t shared = shared_start(local_log, remote_log, [](std::size_t) {});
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
  using Record = std::remove_reference_t<decltype(local.log.front())>;
  // The shared start as the local side holds it, then the tail: remote first,
  // so that a stable order keeps a remote record ahead of a local one of the
  // same time and id. Only pointers move while ordering.
  std::vector<PlacedRecord<Record>> order;
  order.reserve(local.log.size() + remote.log.size());
  const std::size_t shared = shared_start(local.log, remote.log, [&](std::size_t index) {
    order.push_back({&local.log[index], id_hash_of(local.log[index]), kBothSides});
  });
  const Run<Record> remote_tail{remote.log.data() + shared, remote.log.data() + remote.log.size(),
                                kRemoteSide};
  const Run<Record> local_tail{local.log.data() + shared, local.log.data() + local.log.size(),
                               kLocalSide};

  // Each side's tail is usually in time order already, and then merging the
  // two runs orders the tail as it is placed; both ways are stable.
  const auto in_order = [](const Run<Record>& run) {
    return std::is_sorted(run.next, run.end, earlier_in_tail);
  };
  if (in_order(remote_tail) && in_order(local_tail)) {
    place_merged(order, remote_tail, local_tail, earlier_in_tail);
  } else {
    place_run(order, remote_tail);
    place_run(order, local_tail);
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(shared), order.end(),
                     [](const PlacedRecord<Record>& a, const PlacedRecord<Record>& b) {
                       return earlier_in_tail(*a.record, *b.record);
                     });
  }
  keep_last_copies(order);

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
