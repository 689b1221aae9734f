#pragma once
// Merge of two databases through their change logs: the shared start, then the
// records of both sides ordered by time, each change once, relinked, and
// replayed into entries.

#include <vector>

#include "data/model.hpp"
#include "data/record_view.hpp"
#include "sync/merge_report.hpp"

namespace vault_sync {

// Equal in name and properties: an entry's edited says when, not what.
bool same_content(const vault_data::Entry& a, const vault_data::Entry& b);

// Equal in everything but the record's t and the entry's edited.
bool records_equal(const vault_data::LogRecord& a, const vault_data::LogRecord& b);

// The same change: equal in id, action, entry name and entry content; the link
// (parent_id) and the times may differ.
bool same_change(const vault_data::LogRecord& a, const vault_data::LogRecord& b);

// The same three for entries and records read from parsed text.
bool same_content(const vault_data::EntryView& a, const vault_data::EntryView& b);
bool records_equal(const vault_data::LogRecordView& a, const vault_data::LogRecordView& b);
bool same_change(const vault_data::LogRecordView& a, const vault_data::LogRecordView& b);

struct LogSplit {
  std::vector<vault_data::LogRecord> common;       // shared start, local copies
  std::vector<vault_data::LogRecord> local_only;   // local records after it
  std::vector<vault_data::LogRecord> remote_only;  // remote records after it
};

LogSplit split_logs(const vault_data::Database& local, const vault_data::Database& remote);

// Appends records, each linked to the record last in the log before it (the
// first keeps its own parent_id when the log was empty), then replays.
void append_records(vault_data::Database& database, std::vector<vault_data::LogRecord> records);

// Rebuilds entries from the log; edited becomes the last record's t.
void replay_log(vault_data::Database& database);

struct MergeResult {
  vault_data::Database merged;
  bool push_pending = false;  // the local log held a change the remote log lacked
};

// Both inputs stay unchanged. The merged log is the shared start, then the
// records after it of both sides, ordered by t, then id, then remote before
// local; where one change stands more than once in that order (see
// same_change), only its last copy stays. The merged database is a new one,
// loaded at clock's time.
MergeResult merge_databases(const vault_data::Database& local, const vault_data::Database& remote,
                            const vault_data::Clock& clock);

// The same merge for inputs the caller drops afterwards: their records are
// moved into the result instead of copied, and both are left valid but
// unspecified.
MergeResult merge_databases(vault_data::Database&& local, vault_data::Database&& remote,
                            const vault_data::Clock& clock);

// The same merges, telling also what they did to the local document's entries.
struct ReportedMerge {
  MergeResult result;
  MergeReport report;
};

ReportedMerge merge_with_report(const vault_data::Database& local,
                                const vault_data::Database& remote, const vault_data::Clock& clock);
ReportedMerge merge_with_report(vault_data::Database&& local, vault_data::Database&& remote,
                                const vault_data::Clock& clock);

}  // namespace vault_sync
