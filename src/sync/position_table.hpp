#pragma once
// A table of positions by hash, for the lookups a merge makes of every record.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vault_sync {

// A hint that address will be read soon: the loads of records' scattered
// parts overlap only when asked for ahead.
inline void read_soon(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// A 32-bit hash of text that reads it eight bytes at a time (record ids are
// 32 characters): multiply and fold per word, then MurmurHash3's finaliser,
// so that a difference anywhere in the text reaches the low bits that pick a
// slot.
inline std::uint32_t hash_of(std::string_view text) {
  constexpr std::uint64_t kFactor = 0x9e3779b97f4a7c15ULL;
  std::uint64_t hash = text.size() * kFactor;
  std::size_t offset = 0;
  for (; offset + 8 <= text.size(); offset += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + offset, 8);
    hash = (hash ^ word) * kFactor;
    hash ^= hash >> 29;
  }
  std::uint64_t rest = 0;
  // An empty view may have no data at all, which no copy may be handed.
  if (offset < text.size()) std::memcpy(&rest, text.data() + offset, text.size() - offset);
  hash ^= rest;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ULL;
  hash ^= hash >> 33;
  return static_cast<std::uint32_t>(hash);
}

// Positions of distinct keys, found by their hash: open addressing over a
// flat array, since a merge looks up every record it reads.
class PositionTable {
 public:
  explicit PositionTable(std::size_t keys) {
    if (keys >= kEmpty) throw std::length_error("too many keys for a position table");
    std::size_t capacity = 16;
    while (capacity < keys + keys / 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }

  void prefetch(std::uint32_t hash) const { read_soon(&slots_[hash & mask_]); }

  static constexpr std::size_t npos = SIZE_MAX;

  // The position of a key offered before, of this hash, that same(position)
  // accepts, or npos.
  template <class Same>
  std::size_t find(std::uint32_t hash, Same same) const {
    for (std::size_t index = hash & mask_;; index = (index + 1) & mask_) {
      const Slot& slot = slots_[index];
      if (slot.position == kEmpty) return npos;
      if (slot.hash == hash && same(slot.position)) return slot.position;
    }
  }

  // The position of a key offered before, of this hash, that same(position)
  // accepts; when there is none, position is remembered and returned.
  template <class Same>
  std::size_t find_or_add(std::uint32_t hash, std::size_t position, Same same) {
    for (std::size_t index = hash & mask_;; index = (index + 1) & mask_) {
      Slot& slot = slots_[index];
      if (slot.position == kEmpty) {
        slot = Slot{hash, static_cast<std::uint32_t>(position)};
        return position;
      }
      if (slot.hash == hash && same(slot.position)) return slot.position;
    }
  }

 private:
  // Eight bytes a slot; a log of 2^32 records would not fit in memory anyway.
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t position = kEmpty;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace vault_sync
