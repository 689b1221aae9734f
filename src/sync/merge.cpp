#include "sync/merge.hpp"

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

// The entry's edited time is left out: it says when, not what.
bool entries_equal(const Entry& a, const Entry& b) {
  return a.name == b.name && a.properties == b.properties;
}

// Time first; among equal times the id, so that both devices of a pair that
// merge each other's copies arrive at the same order.
bool earlier_in_tail(const LogRecord& a, const LogRecord& b) {
  return std::tie(a.t, a.id) < std::tie(b.t, b.id);
}

// The length of the start that both logs share, record for record.
std::size_t shared_start(const std::vector<LogRecord>& local, const std::vector<LogRecord>& remote) {
  std::size_t shared = 0;
  while (shared < local.size() && shared < remote.size() &&
         records_equal(local[shared], remote[shared])) {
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

bool records_equal(const LogRecord& a, const LogRecord& b) {
  return a.id == b.id && a.parent_id == b.parent_id && a.action == b.action &&
         a.entry_name == b.entry_name && entries_equal(a.entry, b.entry);
}

LogSplit split_logs(const Database& local, const Database& remote) {
  const auto& local_log = local.log;
  const auto& remote_log = remote.log;
  const std::size_t shared = shared_start(local_log, remote_log);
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
template <class Source>
MergeResult merge_into_new(Source& local, Source& remote, const vault_data::Clock& clock) {
  using Record = std::remove_reference_t<decltype(local.log.front())>;
  const std::size_t shared = shared_start(local.log, remote.log);

  // Remote first, so that the stable sort keeps a remote record ahead of a
  // local one of the same time and id. Only pointers move while sorting.
  std::vector<Record*> tail;
  tail.reserve(local.log.size() + remote.log.size() - 2 * shared);
  for (std::size_t index = shared; index < remote.log.size(); ++index) {
    tail.push_back(&remote.log[index]);
  }
  for (std::size_t index = shared; index < local.log.size(); ++index) {
    tail.push_back(&local.log[index]);
  }
  std::stable_sort(tail.begin(), tail.end(),
                   [](const Record* a, const Record* b) { return earlier_in_tail(*a, *b); });

  // The shared start as the local side holds it, then the tail, each record
  // linked to the one before it; then one replay.
  MergeResult result{Database(clock), local.log.size() > shared};
  std::vector<LogRecord>& log = result.merged.log;
  log.reserve(shared + tail.size());
  for (std::size_t index = 0; index < shared; ++index) append_linked(log, local.log[index]);
  for (Record* record : tail) append_linked(log, *record);
  replay_log(result.merged);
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

}  // namespace vault_sync
