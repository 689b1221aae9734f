#pragma once
// The merge of two parsed documents, written as the merged document's text
// without copying either: its records are views into the two parses, which
// must outlive it. The rules are in docs/sync.md; tests check it against a
// merge written apart from this one (tests/cpp/support/model/merge_oracle.hpp).

#include <string_view>
#include <utility>
#include <vector>

#include "data/document_writer.hpp"
#include "data/record_view.hpp"
#include "sync/merge_report.hpp"
#include "sync/merge_side.hpp"

namespace vault_sync {

class MergedDocument {
 public:
  // The two documents' sides, as merge_side reads them.
  MergedDocument(MergeSide local, MergeSide remote);

  MergedDocument(const MergedDocument&) = delete;
  MergedDocument& operator=(const MergedDocument&) = delete;

  // The local log held a change the remote log lacked.
  bool push_pending() const noexcept { return push_pending_; }

  // What the merge did to the local document's entries, given as entry_views
  // reads them.
  MergeReport report(const std::vector<std::pair<std::string_view, vault_data::EntryView>>& before) const;

  // The merged document's text, as write_database writes the merged model's.
  template <class Out>
  void write(Out& out) const;

 private:
  MergeSide local_;
  MergeSide remote_;
  // The merged log, each kept record linked to the one before it.
  std::vector<const vault_data::LogRecordView*> log_;
  // Which sides held each record of log_.
  std::vector<unsigned char> sides_;
  // The records whose entries the replay of that log leaves, by entry name.
  std::vector<const vault_data::LogRecordView*> entries_;
  bool push_pending_ = false;
};

template <class Out>
void MergedDocument::write(Out& out) const {
  // A new document: no name, and edited the last record's time.
  const vault_data::Timestamp edited = log_.empty() ? 0 : log_.back()->t;
  vault_data::write_document(
      edited,
      [this](auto visit) {
        for (const vault_data::LogRecordView* record : entries_) visit(record->entry_name, record->entry);
      },
      [this](auto visit) {
        for (const vault_data::LogRecordView* record : log_) visit(*record);
      },
      std::string_view(), out);
}

}  // namespace vault_sync
