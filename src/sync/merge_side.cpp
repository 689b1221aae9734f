/*
 * Builds one side of a merge from a parsed document: its log records, then an ADD record for each
 * entry that replaying the log does not leave. A hash table over the entry names finds those
 * entries in one pass over the log. Each made record takes its id from the entry's name and
 * content and links to the record before it. Records hold views of their ids, so the side also
 * keeps the characters of the made ones.
 */
#include "sync/merge_side.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <sodium.h>

#include "storage/key_derivation.hpp"
#include "sync/position_table.hpp"

namespace vault_sync {

using vault_data::LogAction;
using vault_data::LogRecordView;

namespace {

// Each text led by its length, 8 bytes least significant first, so that no
// two different entries give one stream.
void hash_text(crypto_generichash_state& state, std::string_view text) {
  // Without lengths, "ab" then "c" would hash like "a" then "bc". Shifting the bytes out gives the
  // same stream on any machine: length 258 becomes 2, 1 and six zeros.
  unsigned char length[8];
  for (int index = 0; index < 8; ++index) {
    length[index] = static_cast<unsigned char>(static_cast<std::uint64_t>(text.size()) >> (8 * index));
  }
  crypto_generichash_update(&state, length, sizeof length);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// An unkeyed 16-byte hash in hex. The edited time is left out, so two sides holding the same entry
// outside their logs make the same id, and same_change can match the two records.
std::array<char, 32> id_of(std::string_view name, const vault_data::EntryView& entry) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 16);
  hash_text(state, name);
  hash_text(state, entry.name);
  for (const auto& [property, value] : entry.properties) {
    hash_text(state, property);
    hash_text(state, value);
  }
  unsigned char digest[16];
  crypto_generichash_final(&state, digest, sizeof digest);
  static constexpr char digits[] = "0123456789abcdef";
  std::array<char, 32> id;
  for (std::size_t index = 0; index < 16; ++index) {
    // High half first: byte 0xa3 becomes "a3".
    id[2 * index] = digits[digest[index] >> 4];
    id[2 * index + 1] = digits[digest[index] & 15];
  }
  return id;
}

using NamedEntries = std::vector<std::pair<std::string_view, vault_json::Element>>;

// Which of the named entries replaying records leaves, by their position.
std::vector<bool> logged(const NamedEntries& named, const std::vector<LogRecordView>& records) {
  PositionTable table(named.size());
  for (std::size_t position = 0; position < named.size(); ++position) {
    // The names are distinct: each is added.
    (void)table.find_or_add(hash_of(named[position].first), position,
                            [](std::size_t) { return false; });
  }
  std::vector<bool> held(named.size(), false);
  for (const LogRecordView& record : records) {
    const std::size_t position = table.find(hash_of(record.entry_name), [&](std::size_t other) {
      return named[other].first == record.entry_name;
    });
    // The last record of a name decides: ADD then REMOVE leaves false, and a later UPDATE sets it
    // true again. Records of names not among the entries are skipped.
    if (position != PositionTable::npos) held[position] = record.action != LogAction::REMOVE;
  }
  return held;
}

}  // namespace

MergeSide merge_side(vault_json::Element root) {
  MergeSide side(vault_data::log_record_views(root));
  const auto entries = vault_json::member(root, "entries");
  if (!entries) return side;
  NamedEntries named;
  vault_json::for_each_member(*entries, [&](std::string_view key, vault_json::Element entry) {
    named.emplace_back(key, entry);
  });
  // As the calls see them: the last of repeated keys.
  vault_data::order_like_a_map(named);
  const std::vector<bool> held = logged(named, side.records);
  NamedEntries outside;
  for (std::size_t position = 0; position < named.size(); ++position) {
    if (!held[position]) outside.push_back(named[position]);
  }
  if (outside.empty()) return side;

  std::optional<vault_data::Timestamp> newest;
  // Looks at every record, as the log need not be in time order. An empty log leaves newest
  // without a value.
  for (const LogRecordView& record : side.records) newest = std::max(newest.value_or(record.t), record.t);
  vault_storage::require_sodium();
  // Reserved whole: the records view the ids where they stand.
  side.made_ids.reserve(outside.size());
  side.records.reserve(side.records.size() + outside.size());
  for (const auto& [name, element] : outside) {
    LogRecordView added;
    vault_data::read_entry(element, added.entry);
    const std::array<char, 32>& id = side.made_ids.emplace_back(id_of(name, added.entry));
    added.id = std::string_view(id.data(), id.size());
    // The first made record links to the log's last one, later ones to the made record before
    // them. With an empty log the first keeps its default parent_id.
    if (!side.records.empty()) added.parent_id = side.records.back().id;
    added.t = vault_data::next_record_time(added.entry.edited, newest);
    added.action = LogAction::ADD;
    added.entry_name = name;
    side.records.push_back(std::move(added));
  }
  return side;
}

}  // namespace vault_sync
