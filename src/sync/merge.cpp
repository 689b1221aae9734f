#include "sync/merge.hpp"

#include <algorithm>
#include <tuple>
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

}  // namespace

bool records_equal(const LogRecord& a, const LogRecord& b) {
  return a.id == b.id && a.parent_id == b.parent_id && a.action == b.action &&
         a.entry_name == b.entry_name && entries_equal(a.entry, b.entry);
}

LogSplit split_logs(const Database& local, const Database& remote) {
  const auto& local_log = local.log;
  const auto& remote_log = remote.log;
  std::size_t shared = 0;
  while (shared < local_log.size() && shared < remote_log.size() &&
         records_equal(local_log[shared], remote_log[shared])) {
    ++shared;
  }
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
  database.entries.clear();
  for (const LogRecord& record : database.log) {
    switch (record.action) {
      case LogAction::ADD:
      case LogAction::UPDATE:
        // ADD of a present name replaces it; UPDATE of a missing one creates it.
        database.entries[record.entry_name] = record.entry;
        break;
      case LogAction::REMOVE:
        database.entries.erase(record.entry_name);
        break;
    }
  }
  if (!database.log.empty()) database.edited = database.log.back().t;
}

MergeResult merge_databases(const Database& local, const Database& remote,
                            const vault_data::Clock& clock) {
  LogSplit split = split_logs(local, remote);

  MergeResult result{Database(clock), !split.local_only.empty()};
  append_records(result.merged, std::move(split.common));

  // Remote first, so that the stable sort keeps a remote record ahead of a
  // local one of the same time and id.
  std::vector<LogRecord> tail = std::move(split.remote_only);
  tail.insert(tail.end(), std::make_move_iterator(split.local_only.begin()),
              std::make_move_iterator(split.local_only.end()));
  std::stable_sort(tail.begin(), tail.end(), earlier_in_tail);
  append_records(result.merged, std::move(tail));
  return result;
}

}  // namespace vault_sync
