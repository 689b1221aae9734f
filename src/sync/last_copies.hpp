#pragma once
// Where a merge meets one change more than once (a record that both sides hold,
// or that an older merge left twice in one log), it keeps a single copy: the
// last in merge order, so that the replay gives what replaying every copy gave.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "sync/merge.hpp"

namespace vault_sync {

// Which sides of a merge hold a change, as bits.
enum Sides : unsigned char { kNoSide = 0, kLocalSide = 1, kRemoteSide = 2, kBothSides = 3 };

// A record in the order of the merged log, with the hash of its id (taken
// where the merge reads the record anyway) and the sides that hold it.
template <class Record>
struct PlacedRecord {
  Record* record;
  std::size_t id_hash;
  unsigned char sides;
};

inline std::size_t id_hash_of(const vault_data::LogRecord& record) {
  return std::hash<std::string_view>{}(record.id);
}

// A hint that address will be read soon: the loads of records' scattered
// parts overlap only when asked for ahead.
inline void read_soon(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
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

// Positions of distinct changes by the hash of their id: open addressing over
// a flat array, since a merge looks up every record it writes.
class ChangeTable {
 public:
  explicit ChangeTable(std::size_t changes) {
    std::size_t capacity = 16;
    while (capacity < changes + changes / 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }

  void prefetch(std::size_t hash) const { read_soon(&slots_[hash & mask_]); }

  // The position of a change offered before, of this hash, that same(position)
  // accepts; when there is none, position is remembered and returned.
  template <class Same>
  std::size_t find_or_add(std::size_t hash, std::size_t position, Same same) {
    for (std::size_t index = hash & mask_;; index = (index + 1) & mask_) {
      Slot& slot = slots_[index];
      if (slot.position == kEmpty) {
        slot = Slot{hash, position};
        return position;
      }
      if (slot.hash == hash && same(slot.position)) return slot.position;
    }
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  struct Slot {
    std::size_t hash = 0;
    std::size_t position = kEmpty;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Marks every record of order that a later record is the same change of with
// kNoSide; each kept record's sides gather those of its dropped copies.
template <class Record>
void keep_last_copies(std::vector<PlacedRecord<Record>>& order) {
  const std::size_t count = order.size();
  ChangeTable table(count);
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
