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
  std::uint64_t id_hash;
  unsigned char sides;
};

inline std::uint64_t id_hash_of(const vault_data::LogRecord& record) {
  return hash_of(record.id);
}

constexpr std::size_t kReadAhead = 16;  // records

// Appends the records [first, last) to order, held by sides.
template <class Record>
void place_records(std::vector<PlacedRecord<Record>>& order, Record* first, Record* last,
                   unsigned char sides) {
  for (Record* record = first; record != last; ++record) {
    if (last - record > static_cast<std::ptrdiff_t>(kReadAhead)) {
      read_soon(record[kReadAhead].id.data());
    }
    order.push_back({record, id_hash_of(*record), sides});
  }
}

// Marks every record of order that a later record is the same change of with
// kNoSide; each kept record's sides gather those of its dropped copies.
template <class Record>
void keep_last_copies(std::vector<PlacedRecord<Record>>& order) {
  const std::size_t count = order.size();
  PositionTable table(count);
  for (std::size_t position = count; position-- > 0;) {
    if (position >= kReadAhead) table.prefetch(order[position - kReadAhead].id_hash);
    PlacedRecord<Record>& placed = order[position];
    const std::size_t kept = table.find_or_add(placed.id_hash, position, [&](std::size_t other) {
      return same_change(*order[other].record, *placed.record);
    });
    if (kept != position) {
      order[kept].sides |= placed.sides;
      placed.sides = kNoSide;
    }
  }
}

}  // namespace vault_sync
