#pragma once
// Where a merge meets one change more than once (a record that both sides hold,
// or that an older merge left twice in one log), it keeps a single copy: the
// last in merge order, so that the replay gives what replaying every copy gave.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sync/merge.hpp"
#include "sync/position_table.hpp"

namespace vault_sync {

// Which sides of a merge hold a change, as bits.
enum Sides : unsigned char { kNoSide = 0, kLocalSide = 1, kRemoteSide = 2, kBothSides = 3 };

// A record in the order of the merged log, with the hash of its id (taken
// where the merge reads the record anyway) and the sides that hold it.
template <class Record>
struct PlacedRecord {
  Record* record;
  std::uint32_t id_hash;
  unsigned char sides;
};

template <class Record>
std::uint32_t id_hash_of(const Record& record) {
  return hash_of(record.id);
}

// A hash of all that same_change compares: id, action, entry name and the
// entry's name and properties. Records of one id but other content then land
// apart in a table, so that a log of such records is not searched through
// once per record.
template <class Record>
std::uint32_t change_hash_of(const Record& record) {
  constexpr std::uint64_t kFactor = 0x9e3779b97f4a7c15ULL;
  std::uint64_t hash = hash_of(record.id);
  const auto add = [&](std::uint64_t part) {
    hash = (hash ^ part) * kFactor;
    hash ^= hash >> 32;
  };
  add(static_cast<std::uint64_t>(record.action));
  add(hash_of(record.entry_name));
  add(hash_of(record.entry.name));
  for (const auto& [property, value] : record.entry.properties) {
    add(hash_of(property));
    add(hash_of(value));
  }
  return static_cast<std::uint32_t>(hash);
}

constexpr std::size_t kReadAhead = 16;  // records

// Records [next, end) of one side's log, held by sides.
template <class Record>
struct Run {
  Record* next;
  Record* end;
  unsigned char sides;

  bool done() const { return next == end; }
  // Places the next record at the end of order, asking for a later one's id.
  void place_next(std::vector<PlacedRecord<Record>>& order) {
    if (end - next > static_cast<std::ptrdiff_t>(kReadAhead)) read_soon(next[kReadAhead].id.data());
    order.push_back({next, id_hash_of(*next), sides});
    ++next;
  }
};

// Appends run's records to order.
template <class Record>
void place_run(std::vector<PlacedRecord<Record>>& order, Run<Record> run) {
  while (!run.done()) run.place_next(order);
}

// Appends the records of two runs, each in order by earlier, merged into one
// run in that order: among equals, first's records come ahead of second's.
template <class Record, class Earlier>
void place_merged(std::vector<PlacedRecord<Record>>& order, Run<Record> first, Run<Record> second,
                  Earlier earlier) {
  while (!first.done() && !second.done()) {
    if (earlier(*second.next, *first.next)) {
      second.place_next(order);
    } else {
      first.place_next(order);
    }
  }
  place_run(order, first);
  place_run(order, second);
}

// The key each record of order is looked up by: the hash of its id where no
// other record has that id (most records: only a record of the same id can
// be the same change), else the hash of its whole change, which only those
// records pay for reading.
template <class Record>
std::vector<std::uint32_t> change_keys(const std::vector<PlacedRecord<Record>>& order) {
  const std::size_t count = order.size();
  std::vector<std::uint32_t> keys(count);
  std::vector<bool> repeated(count, false);
  PositionTable ids(count);
  for (std::size_t position = 0; position < count; ++position) {
    if (position + kReadAhead < count) ids.prefetch(order[position + kReadAhead].id_hash);
    const PlacedRecord<Record>& placed = order[position];
    keys[position] = placed.id_hash;
    const std::size_t first = ids.find_or_add(placed.id_hash, position, [&](std::size_t other) {
      return order[other].record->id == placed.record->id;
    });
    if (first != position) repeated[first] = repeated[position] = true;
  }
  for (std::size_t position = 0; position < count; ++position) {
    if (repeated[position]) keys[position] = change_hash_of(*order[position].record);
  }
  return keys;
}

// Marks every record of order that a later record is the same change of with
// kNoSide; each kept record's sides gather those of its dropped copies.
template <class Record>
void keep_last_copies(std::vector<PlacedRecord<Record>>& order) {
  const std::size_t count = order.size();
  const std::vector<std::uint32_t> keys = change_keys(order);
  PositionTable table(count);
  for (std::size_t position = count; position-- > 0;) {
    if (position >= kReadAhead) table.prefetch(keys[position - kReadAhead]);
    PlacedRecord<Record>& placed = order[position];
    const std::size_t kept = table.find_or_add(keys[position], position, [&](std::size_t other) {
      return same_change(*order[other].record, *placed.record);
    });
    if (kept != position) {
      order[kept].sides |= placed.sides;
      placed.sides = kNoSide;
    }
  }
}

}  // namespace vault_sync
