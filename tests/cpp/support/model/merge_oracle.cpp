/*
 * Merges two databases by laying the record copies of both sides in one list and keeping the last
 * copy of each change. records_of_side first extends each log with the entries its replay lacks;
 * merge_with_report then orders the copies, drops earlier duplicates, relinks what stays, replays
 * it, and compares the outcome with the local entries for the report. The list points into the two
 * record vectors, so these must stay unaltered until the merge is done. split_logs and
 * append_records work on plain logs, without the extension.
 */
#include "support/model/merge_oracle.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include <sodium.h>

namespace merge_oracle {

using vault_data::Database;
using vault_data::Entry;
using vault_data::LogAction;
using vault_data::LogRecord;
using vault_data::Plaintext;
using vault_data::Timestamp;

namespace {

using Change = std::tuple<std::string, LogAction, Plaintext, Plaintext, vault_data::Properties>;

// Leaves out t, parent_id and the entry's edited, so a change still counts as the same one after
// it was relinked or given another time.
Change change_of(const LogRecord& record) {
  return {record.id, record.action, record.entry_name, record.entry.name, record.entry.properties};
}

void hash_text(crypto_generichash_state& state, std::string_view text) {
  unsigned char length[8];
  // The length in front keeps text borders in the hash: "ab", "c" and "a", "bc" would otherwise
  // feed the same bytes. A size of 300 gives 44, 1 and six zeros.
  for (int index = 0; index < 8; ++index) {
    length[index] = static_cast<unsigned char>(static_cast<std::uint64_t>(text.size()) >> (8 * index));
  }
  crypto_generichash_update(&state, length, sizeof length);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// 16 bytes of BLAKE2b over the name and content, each text led by its length
// (8 bytes, least significant first), in lowercase hexadecimal.
std::string outside_id(std::string_view name, const Entry& entry) {
  crypto_generichash_state state;
  // The entry's edited is not hashed, so two sides that hold equal content under one name get the
  // same id whatever their times.
  crypto_generichash_init(&state, nullptr, 0, 16);
  hash_text(state, name);
  hash_text(state, entry.name);
  for (const auto& [property, value] : entry.properties) {
    hash_text(state, property);
    hash_text(state, value);
  }
  unsigned char digest[16];
  crypto_generichash_final(&state, digest, sizeof digest);
  std::string id;
  for (const unsigned char byte : digest) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    id += hex;
  }
  return id;
}

vault_data::Entries replayed(const std::vector<LogRecord>& log) {
  vault_data::Entries entries;
  // The last record for a name decides; a REMOVE of a name not present does nothing.
  for (const LogRecord& record : log) {
    if (record.action == LogAction::REMOVE) {
      entries.erase(record.entry_name);
    } else {
      entries.insert_or_assign(record.entry_name, record.entry);
    }
  }
  return entries;
}

// Bits, so that or-ing the sides of a change's copies gives kBoth once each side holds one.
enum : unsigned { kLocal = 1, kRemote = 2, kBoth = 3 };

struct Copy {
  const LogRecord* record;
  unsigned sides;
};

}  // namespace

bool same_content(const Entry& a, const Entry& b) {
  return a.name == b.name && a.properties == b.properties;
}

bool same_change(const LogRecord& a, const LogRecord& b) { return change_of(a) == change_of(b); }

bool records_equal(const LogRecord& a, const LogRecord& b) {
  return same_change(a, b) && a.parent_id == b.parent_id;
}

std::vector<LogRecord> records_of_side(const Database& side) {
  std::vector<LogRecord> records = side.log;
  bool any = false;
  Timestamp newest = 0;
  for (const LogRecord& record : side.log) {
    newest = any ? std::max(newest, record.t) : record.t;
    any = true;
  }
  const vault_data::Entries logged = replayed(side.log);
  for (const auto& [name, entry] : side.entries) {
    // Only the name counts: an entry the replay also holds is skipped even where the contents
    // differ.
    if (logged.count(name) != 0) continue;
    LogRecord added;
    added.id = outside_id(name, entry);
    added.parent_id = records.empty() ? std::string() : records.back().id;
    added.t = entry.edited;
    // With newest at 500, an edited of 300 becomes 510 and one of 900 stays; near the top of the
    // range the sum is capped instead of overflowing. newest does not move on in this loop, so
    // several added entries may share a t.
    if (any) added.t = std::max(added.t, newest > INT64_MAX - 10 ? INT64_MAX : newest + 10);
    added.action = LogAction::ADD;
    added.entry_name = name;
    added.entry = entry;
    records.push_back(std::move(added));
  }
  return records;
}

namespace {

std::size_t shared_length(const std::vector<LogRecord>& local, const std::vector<LogRecord>& remote) {
  std::size_t shared = 0;
  while (shared < local.size() && shared < remote.size() &&
         records_equal(local[shared], remote[shared])) {
    ++shared;
  }
  return shared;
}

std::vector<Plaintext> sorted(const std::set<Plaintext>& names) { return {names.begin(), names.end()}; }

}  // namespace

LogSplit split_logs(const Database& local, const Database& remote) {
  const std::size_t shared = shared_length(local.log, remote.log);
  LogSplit split;
  split.common.assign(local.log.begin(), local.log.begin() + static_cast<std::ptrdiff_t>(shared));
  split.local_only.assign(local.log.begin() + static_cast<std::ptrdiff_t>(shared), local.log.end());
  split.remote_only.assign(remote.log.begin() + static_cast<std::ptrdiff_t>(shared), remote.log.end());
  return split;
}

void replay_log(Database& database) {
  database.entries = replayed(database.log);
  // An empty log clears the entries but leaves edited as it was.
  if (!database.log.empty()) database.edited = database.log.back().t;
}

void append_records(Database& database, std::vector<LogRecord> records) {
  for (LogRecord& record : records) {
    if (!database.log.empty()) record.parent_id = database.log.back().id;
    database.log.push_back(std::move(record));
  }
  replay_log(database);
}

MergeResult merge_databases(const Database& local, const Database& remote,
                            const vault_data::Clock& clock) {
  return merge_with_report(local, remote, clock).result;
}

ReportedMerge merge_with_report(const Database& local, const Database& remote,
                                const vault_data::Clock& clock) {
  const std::vector<LogRecord> local_records = records_of_side(local);
  const std::vector<LogRecord> remote_records = records_of_side(remote);
  const std::size_t shared = shared_length(local_records, remote_records);

  // Every copy in merge order.
  std::vector<Copy> order;
  for (std::size_t index = 0; index < shared; ++index) order.push_back({&local_records[index], kBoth});
  std::vector<Copy> tail;
  // Remote copies go in first, and the stable sort below keeps them ahead of local ones with equal
  // t and id. Of two such copies of one change, the local one is therefore last and stays.
  for (std::size_t index = shared; index < remote_records.size(); ++index) {
    tail.push_back({&remote_records[index], kRemote});
  }
  for (std::size_t index = shared; index < local_records.size(); ++index) {
    tail.push_back({&local_records[index], kLocal});
  }
  std::stable_sort(tail.begin(), tail.end(), [](const Copy& a, const Copy& b) {
    return std::tie(a.record->t, a.record->id) < std::tie(b.record->t, b.record->id);
  });
  order.insert(order.end(), tail.begin(), tail.end());

  // The last copy of each change, held by the sides of all its copies.
  std::map<Change, std::size_t> last_copy;
  std::map<Change, unsigned> sides;
  // If a change stands at index 4 from remote and at 7 from local, its last copy is 7 and its
  // sides are kBoth: the next loop skips 4, keeps 7, and counts it neither as pending nor towards
  // a conflict.
  for (std::size_t index = 0; index < order.size(); ++index) {
    const Change change = change_of(*order[index].record);
    last_copy[change] = index;
    sides[change] |= order[index].sides;
  }

  ReportedMerge reported{{Database(clock), false}, {}};
  Database& merged = reported.result.merged;
  std::set<Plaintext> changed_locally, changed_remotely;
  for (std::size_t index = 0; index < order.size(); ++index) {
    const Change change = change_of(*order[index].record);
    if (last_copy[change] != index) continue;
    LogRecord record = *order[index].record;
    if (!merged.log.empty()) record.parent_id = merged.log.back().id;
    if (sides[change] == kLocal) {
      reported.result.push_pending = true;
      changed_locally.insert(record.entry_name);
    }
    if (sides[change] == kRemote) changed_remotely.insert(record.entry_name);
    merged.log.push_back(std::move(record));
  }
  replay_log(merged);

  std::set<Plaintext> added, changed, removed, conflicts;
  for (const auto& [name, entry] : merged.entries) {
    const auto before = local.entries.find(name);
    if (before == local.entries.end()) {
      added.insert(name);
    } else if (!same_content(before->second, entry)) {
      changed.insert(name);
    }
  }
  for (const auto& named : local.entries) {
    if (merged.entries.count(named.first) == 0) removed.insert(named.first);
  }
  // Two different changes to one name make a conflict even if they leave equal content; this is
  // only reported and does not alter the merge.
  for (const Plaintext& name : changed_locally) {
    if (changed_remotely.count(name) != 0) conflicts.insert(name);
  }
  reported.report = {sorted(added), sorted(changed), sorted(removed), sorted(conflicts)};
  return reported;
}

}  // namespace merge_oracle
