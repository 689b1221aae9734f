#include "sync/merged_document.hpp"

#include <utility>

#include "sync/merge_order.hpp"

namespace vault_sync {

using vault_data::LogRecordView;

MergedDocument::MergedDocument(std::vector<LogRecordView> local, std::vector<LogRecordView> remote)
    : local_(std::move(local)), remote_(std::move(remote)) {
  const auto order = merge_order(local_, remote_);
  log_.reserve(order.size());
  for (const PlacedRecord<LogRecordView>& placed : order) {
    if (placed.sides == kNoSide) continue;
    if (placed.sides == kLocalSide) push_pending_ = true;
    // Each record is kept at most once, so its own view takes the new link;
    // the first keeps the parent it came with.
    if (!log_.empty()) placed.record->parent_id = log_.back()->id;
    log_.push_back(placed.record);
  }
  entries_ = surviving_records(log_);
}

}  // namespace vault_sync
