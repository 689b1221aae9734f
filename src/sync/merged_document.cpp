#include "sync/merged_document.hpp"

#include <utility>

#include "sync/merge_order.hpp"

namespace vault_sync {

using vault_data::LogRecordView;

MergedDocument::MergedDocument(MergeSide local, MergeSide remote)
    : local_(std::move(local)), remote_(std::move(remote)) {
  const auto order = merge_order(local_.records, remote_.records);
  log_.reserve(order.size());
  sides_.reserve(order.size());
  for (const PlacedRecord<LogRecordView>& placed : order) {
    if (placed.sides == kNoSide) continue;
    if (placed.sides == kLocalSide) push_pending_ = true;
    // Each record is kept at most once, so its own view takes the new link;
    // the first keeps the parent it came with.
    if (!log_.empty()) placed.record->parent_id = log_.back()->id;
    log_.push_back(placed.record);
    sides_.push_back(placed.sides);
  }
  entries_ = surviving_records(log_);
}

MergeReport MergedDocument::report(
    const std::vector<std::pair<std::string_view, vault_data::EntryView>>& before) const {
  EntryViews before_entries;
  before_entries.reserve(before.size());
  for (const auto& [name, entry] : before) before_entries.emplace_back(name, &entry);
  EntryViews after_entries;
  after_entries.reserve(entries_.size());
  for (const LogRecordView* record : entries_) {
    after_entries.emplace_back(record->entry_name, &record->entry);
  }
  // The entries of the changes that only one side held.
  std::vector<std::string_view> changed_locally;
  std::vector<std::string_view> changed_remotely;
  for (std::size_t index = 0; index < log_.size(); ++index) {
    if (sides_[index] == kLocalSide) changed_locally.push_back(log_[index]->entry_name);
    if (sides_[index] == kRemoteSide) changed_remotely.push_back(log_[index]->entry_name);
  }
  return report_of(before_entries, after_entries, std::move(changed_locally),
                   std::move(changed_remotely));
}

}  // namespace vault_sync
