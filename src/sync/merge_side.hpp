#pragma once
// One side of a merge as read from its parsed document: its log records, and
// for each entry that the replay of its log does not hold, an ADD record of
// it after them. The calls that change a document trust its entries, so a
// merge does too: an entry held outside the log (a log missing or damaged, or
// written by another client) takes part as if its side had added it, and no
// merge drops it without a REMOVE.

#include <array>
#include <utility>
#include <vector>

#include "data/record_view.hpp"
#include "json/reader.hpp"

namespace vault_sync {

struct MergeSide {
  MergeSide() = default;
  explicit MergeSide(std::vector<vault_data::LogRecordView> log) : records(std::move(log)) {}
  // Moved only: a copy's records would view the original's ids.
  MergeSide(MergeSide&&) = default;
  MergeSide& operator=(MergeSide&&) = default;
  MergeSide(const MergeSide&) = delete;
  MergeSide& operator=(const MergeSide&) = delete;

  std::vector<vault_data::LogRecordView> records;
  // The ids of the ADD records made for entries outside the log; the records
  // view them, so they move with them.
  std::vector<std::array<char, 32>> made_ids;
};

// The records of the document under root, as log_record_views reads them
// (throwing DatabaseLoadError alike), then the ADD of each entry outside the
// log, in byte order of the names. The ADD of an entry has the entry's
// edited as its time, but no earlier than the side's newest record allows a
// new record (see next_record_time), so that it follows every record of its
// side; its id is 32 hexadecimal digits of a BLAKE2b hash of the entry's name
// and content, so that two copies of one document make the same record, a
// merge of a copy with itself keeps it once and pushes nothing.
MergeSide merge_side(vault_json::Element root);

}  // namespace vault_sync
