#pragma once
// The merge of two databases written once more, plainly, from the rules in
// docs/sync.md, to check the merge of src/sync against: it shares none of that
// code. Copies, ordered maps and sorts throughout; fast enough for tests.
//
// The rules: each side's records are its log, then an ADD for each entry its
// log's replay lacks (id: a hash of the entry, t: the entry's edited, but a
// microsecond after the side's newest record). The merged log is the start
// both sides share record for record (equal but for t), then the other
// records of both, ordered by t, then id, then remote before local; where the
// same change (equal in id, action, entry name and entry content) stands more
// than once, only its last copy stays. Each record is linked to the one
// before it, the first keeping its own parent_id; the entries are the replay.

#include <string>
#include <vector>

#include "data/model.hpp"
#include "support/model/database.hpp"

namespace merge_oracle {

// Equal in name and properties.
bool same_content(const vault_data::Entry& a, const vault_data::Entry& b);
// Equal in id, action, entry name and entry content.
bool same_change(const vault_data::LogRecord& a, const vault_data::LogRecord& b);
// The same change, linked alike.
bool records_equal(const vault_data::LogRecord& a, const vault_data::LogRecord& b);

// A side's records as a merge takes them: the log, then the ADD of each
// entry held outside it.
std::vector<vault_data::LogRecord> records_of_side(const vault_data::Database& side);

struct LogSplit {
  std::vector<vault_data::LogRecord> common;       // shared start, local copies
  std::vector<vault_data::LogRecord> local_only;   // local records after it
  std::vector<vault_data::LogRecord> remote_only;  // remote records after it
};

// Of the two logs as they are.
LogSplit split_logs(const vault_data::Database& local, const vault_data::Database& remote);

// Rebuilds entries from the log; edited becomes the last record's t.
void replay_log(vault_data::Database& database);

// Appends records, each linked to the record before it, then replays.
void append_records(vault_data::Database& database, std::vector<vault_data::LogRecord> records);

struct MergeResult {
  vault_data::Database merged;  // a new database, loaded at the clock's time
  bool push_pending = false;    // a change only the local side held
};

MergeResult merge_databases(const vault_data::Database& local, const vault_data::Database& remote,
                            const vault_data::Clock& clock);

// What the merge did to the local document's entries; each list sorted.
struct Report {
  std::vector<vault_data::Plaintext> added;
  std::vector<vault_data::Plaintext> changed;
  std::vector<vault_data::Plaintext> removed;
  // Named by changes of both sides that the other side lacks.
  std::vector<vault_data::Plaintext> conflicts;
};

struct ReportedMerge {
  MergeResult result;
  Report report;
};

ReportedMerge merge_with_report(const vault_data::Database& local,
                                const vault_data::Database& remote, const vault_data::Clock& clock);

}  // namespace merge_oracle
