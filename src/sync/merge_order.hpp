#pragma once
// The order of a merged log, for records read from parsed text (or any record
// of their shape, with same_change and records_equal of its own). Only
// pointers to the records move.

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sync/last_copies.hpp"
#include "sync/merge.hpp"

namespace vault_sync {

// Time first; among equal times the id, so that both devices of a pair that
// merge each other's copies arrive at the same order.
template <class Record>
bool earlier_in_tail(const Record& a, const Record& b) {
  return std::tie(a.t, a.id) < std::tie(b.t, b.id);
}

// The length of the start that both logs share, record for record; each
// shared position is handed to on_shared as it is found, while its records
// are at hand. The ids' characters lie elsewhere and are asked for ahead.
template <class Record, class OnShared>
std::size_t shared_start(const Record* local, std::size_t local_count, const Record* remote,
                         std::size_t remote_count, OnShared on_shared) {
  std::size_t shared = 0;
  while (shared < local_count && shared < remote_count) {
    if (shared + kReadAhead < local_count && shared + kReadAhead < remote_count) {
      read_soon(local[shared + kReadAhead].id.data());
      read_soon(remote[shared + kReadAhead].id.data());
    }
    if (!records_equal(local[shared], remote[shared])) break;
    on_shared(shared);
    ++shared;
  }
  return shared;
}

// Every record of both logs in merge order: the shared start as the local
// side holds it, then the records after it of both sides, ordered by t, then
// id, then remote before local. Where one change stands more than once (see
// same_change), all but its last copy are marked kNoSide; the copy kept
// carries the sides of all of them. Log is a vector of records, const where
// they are only read.
template <class Log, class Record = std::remove_reference_t<decltype(*std::declval<Log&>().data())>>
std::vector<PlacedRecord<Record>> merge_order(Log& local, Log& remote) {
  std::vector<PlacedRecord<Record>> order;
  order.reserve(local.size() + remote.size());
  const std::size_t shared =
      shared_start(local.data(), local.size(), remote.data(), remote.size(), [&](std::size_t index) {
        order.push_back({&local[index], id_hash_of(local[index]), kBothSides});
      });
  // Remote first, so that a stable order keeps a remote record ahead of a
  // local one of the same time and id.
  const Run<Record> remote_tail{remote.data() + shared, remote.data() + remote.size(), kRemoteSide};
  const Run<Record> local_tail{local.data() + shared, local.data() + local.size(), kLocalSide};

  // Each side's tail is usually in time order already, and then merging the
  // two runs orders the tail as it is placed; both ways are stable.
  const auto in_order = [](const Run<Record>& run) {
    return std::is_sorted(run.next, run.end, earlier_in_tail<Record>);
  };
  if (in_order(remote_tail) && in_order(local_tail)) {
    place_merged(order, remote_tail, local_tail, earlier_in_tail<Record>);
  } else {
    place_run(order, remote_tail);
    place_run(order, local_tail);
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(shared), order.end(),
                     [](const PlacedRecord<Record>& a, const PlacedRecord<Record>& b) {
                       return earlier_in_tail(*a.record, *b.record);
                     });
  }
  keep_last_copies(order);
  return order;
}

// The records that replaying log leaves as entries, in byte order of their
// entry names: each name's last ADD or UPDATE, unless a REMOVE came after it.
// Names are looked up by hash while replaying.
template <class Record>
std::vector<const Record*> surviving_records(const std::vector<const Record*>& log) {
  std::unordered_map<std::string_view, const Record*> latest;
  latest.reserve(log.size());
  for (const Record* record : log) {
    switch (record->action) {
      case vault_data::LogAction::ADD:
      case vault_data::LogAction::UPDATE:
        // ADD of a present name replaces it; UPDATE of a missing one creates it.
        latest.insert_or_assign(std::string_view(record->entry_name), record);
        break;
      case vault_data::LogAction::REMOVE:
        latest.erase(std::string_view(record->entry_name));
        break;
    }
  }
  std::vector<const Record*> survivors;
  survivors.reserve(latest.size());
  for (const auto& named : latest) survivors.push_back(named.second);
  std::sort(survivors.begin(), survivors.end(), [](const Record* a, const Record* b) {
    return std::string_view(a->entry_name) < std::string_view(b->entry_name);
  });
  return survivors;
}

}  // namespace vault_sync
