// Merges of generated pairs of logs: a shared history that each side then
// continues on its own, with colliding entry names and equal times, records
// that both sides hold at other places and logs that hold a change twice,
// checked against what the merge promises for any pair.

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/document.hpp"
#include "json/reader.hpp"
#include "sync/log_fixtures.hpp"
#include "support/model/merge_oracle.hpp"
#include "sync/merged_document.hpp"
#include "support/model/database.hpp"

namespace {

using namespace sync_fixtures;
using merge_oracle::LogSplit;
using merge_oracle::merge_databases;
using merge_oracle::replay_log;
using merge_oracle::same_change;
using merge_oracle::split_logs;

constexpr int kPairs = 500;

// How the two sides relate.
enum class Shape {
  kSharedStart,   // the same history, then each side's own records
  kCopiesDiffer,  // as above, but some shared copies differ in t or entry edited
  kUnrelated,     // nothing in common
  kSharedLater,   // the remote holds the shared history after records of its own
  kTwiceInALog,   // as kSharedStart, and the local log holds some change twice
};

const char* shape_name(Shape shape) {
  switch (shape) {
    case Shape::kSharedStart: return "shared start";
    case Shape::kCopiesDiffer: return "copies differ";
    case Shape::kUnrelated: return "unrelated";
    case Shape::kSharedLater: return "shared later";
    case Shape::kTwiceInALog: return "twice in a log";
  }
  return "?";
}

// Records over three entry names and five times, so that names collide and
// times tie; every record gets an id of its own.
class LogGenerator {
 public:
  explicit LogGenerator(std::uint32_t seed) : rng_(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  LogRecord next() {
    static const char* const names[] = {"a", "b", "c"};
    static const char* const passwords[] = {"p", "q", "r"};
    const Timestamp t = pick(0, 4);
    const std::string name = names[pick(0, 2)];
    LogRecord made;
    switch (pick(0, 2)) {
      case 0: made = add(fresh_id(), t, name, passwords[pick(0, 2)]); break;
      case 1: made = update(fresh_id(), t, name, passwords[pick(0, 2)]); break;
      default: made = remove(fresh_id(), t, name); break;
    }
    made.entry.edited = t;
    return made;
  }

  std::vector<LogRecord> run(int longest) {
    std::vector<LogRecord> records;
    for (int count = pick(0, longest); count > 0; --count) records.push_back(next());
    return records;
  }

  // Another device's copy: the same record, seen at another time.
  void jitter(std::vector<LogRecord>& records) {
    for (LogRecord& copy : records) {
      switch (pick(0, 3)) {
        case 0: copy.t = pick(0, 4); break;
        case 1: copy.entry.edited += pick(1, 50); break;
        default: break;
      }
    }
  }

 private:
  std::string fresh_id() {
    static const char digits[] = "0123456789abcdef";
    for (;;) {
      std::string id;
      for (int i = 0; i < 3; ++i) id += digits[pick(0, 15)];
      if (used_.insert(id).second) return id;
    }
  }

  std::mt19937 rng_;
  std::set<std::string> used_;
};

std::vector<LogRecord> joined(std::vector<LogRecord> first, const std::vector<LogRecord>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Database vault_of(const std::string& name, std::vector<LogRecord> records) {
  Database database = database_of(std::move(records));
  database.name = name;
  replay_log(database);
  return database;
}

struct GeneratedPair {
  Shape shape;
  Database local{fixed_clock};
  Database remote{fixed_clock};
};

GeneratedPair generate(std::uint32_t seed) {
  LogGenerator generator(seed);
  const auto shape = static_cast<Shape>(generator.pick(0, 4));
  const std::vector<LogRecord> shared = generator.run(6);
  std::vector<LogRecord> local_log = joined(shared, generator.run(6));
  std::vector<LogRecord> remote_log;
  switch (shape) {
    case Shape::kSharedStart:
      remote_log = joined(shared, generator.run(6));
      break;
    case Shape::kCopiesDiffer: {
      std::vector<LogRecord> copies = shared;
      generator.jitter(copies);
      remote_log = joined(copies, generator.run(6));
      break;
    }
    case Shape::kUnrelated:
      remote_log = joined(generator.run(6), generator.run(6));
      break;
    case Shape::kSharedLater: {
      std::vector<LogRecord> copies = shared;
      generator.jitter(copies);
      std::vector<LogRecord> own;
      for (int count = generator.pick(1, 2); count > 0; --count) own.push_back(generator.next());
      remote_log = joined(joined(own, copies), generator.run(6));
      break;
    }
    case Shape::kTwiceInALog: {
      remote_log = joined(shared, generator.run(6));
      // What an older merge left: a copy of an earlier record further on.
      if (!local_log.empty()) {
        const std::size_t from = static_cast<std::size_t>(generator.pick(0, static_cast<int>(local_log.size()) - 1));
        const std::size_t to = static_cast<std::size_t>(generator.pick(static_cast<int>(from) + 1, static_cast<int>(local_log.size())));
        local_log.insert(local_log.begin() + static_cast<std::ptrdiff_t>(to), local_log[from]);
      }
      break;
    }
  }
  return {shape, vault_of("local", std::move(local_log)), vault_of("remote", std::move(remote_log))};
}

// A record in full, its parent only when asked for.
std::string text_of(LogRecord made, bool with_parent) {
  if (!with_parent) made.parent_id.clear();
  return describe(made);
}

// The order before copies are dropped: the shared start, then the tail.
std::vector<LogRecord> every_copy(const LogSplit& split, const std::vector<LogRecord>& tail) {
  return joined(split.common, tail);
}

// Of each change standing more than once, the last copy alone.
std::vector<LogRecord> last_copies(const std::vector<LogRecord>& order) {
  std::vector<LogRecord> kept;
  for (std::size_t index = 0; index < order.size(); ++index) {
    bool later_copy = false;
    for (std::size_t later = index + 1; later < order.size(); ++later) {
      later_copy = later_copy || same_change(order[index], order[later]);
    }
    if (!later_copy) kept.push_back(order[index]);
  }
  return kept;
}

bool holds(const std::vector<LogRecord>& log, const LogRecord& change) {
  for (const LogRecord& made : log) {
    if (same_change(made, change)) return true;
  }
  return false;
}

bool holds_a_change_twice(const std::vector<LogRecord>& log) {
  return last_copies(log).size() != log.size();
}

// Whether the local log holds a change that the remote one lacks.
bool lacks_a_local_change(const Database& local, const Database& remote) {
  for (const LogRecord& made : local.log) {
    if (!holds(remote.log, made)) return true;
  }
  return false;
}

// The tail as the merge promises it: by time, then id, and among copies of
// the same time and id the remote ones first, each side in its own order.
std::vector<LogRecord> expected_tail(const LogSplit& split) {
  std::map<std::pair<Timestamp, std::string>, std::vector<LogRecord>> by_key;
  for (const LogRecord& made : split.remote_only) by_key[{made.t, made.id}].push_back(made);
  for (const LogRecord& made : split.local_only) by_key[{made.t, made.id}].push_back(made);
  std::vector<LogRecord> tail;
  for (const auto& group : by_key) tail.insert(tail.end(), group.second.begin(), group.second.end());
  return tail;
}

// Entries from walking the log by hand: ADD and UPDATE put the record's
// entry under its name, REMOVE takes the name away.
vault_data::Entries walked_entries(const std::vector<LogRecord>& log) {
  vault_data::Entries entries;
  for (const LogRecord& made : log) {
    if (made.action == LogAction::REMOVE) {
      entries.erase(made.entry_name);
    } else {
      entries[made.entry_name] = made.entry;
    }
  }
  return entries;
}

std::string described(const vault_data::Entries& entries) {
  Database holder(fixed_clock);
  holder.entries = entries;
  return describe(holder);
}

std::vector<std::pair<std::string, Timestamp>> tail_keys(const std::vector<LogRecord>& log,
                                                         std::size_t common) {
  std::vector<std::pair<std::string, Timestamp>> keys;
  for (std::size_t index = common; index < log.size(); ++index) {
    keys.emplace_back(log[index].id, log[index].t);
  }
  return keys;
}

template <class Report>
std::string described(const Report& report) {
  std::string text;
  for (const auto* names : {&report.added, &report.changed, &report.removed, &report.conflicts}) {
    for (const auto& name : *names) text += std::string(name) + ",";
    text += "|";
  }
  return text;
}

// Merging the two databases' texts from their parses, without models, writes
// what merging the models loaded from those texts writes.
void expect_merge_of_parses_writes_the_same(const Database& local, const Database& remote) {
  const vault_storage::SecretString local_text = text_keeping_times(local);
  const vault_storage::SecretString remote_text = text_keeping_times(remote);
  const auto local_parse = vault_json::ParsedText::parse(local_text.view());
  const auto remote_parse = vault_json::ParsedText::parse(remote_text.view());
  const vault_sync::MergedDocument of_parses(vault_sync::merge_side(local_parse->root()),
                                             vault_sync::merge_side(remote_parse->root()));
  std::string written;
  of_parses.write(written);
  const auto of_models =
      merge_databases(vault_data::database_from_text(local_text.view(), fixed_clock),
                      vault_data::database_from_text(remote_text.view(), fixed_clock), fixed_clock);
  EXPECT_EQ(written, vault_data::database_to_text(of_models.merged).view());
  EXPECT_EQ(of_parses.push_pending(), of_models.push_pending);

  // And it reports what the merge of the models reports.
  const auto reported =
      merge_oracle::merge_with_report(vault_data::database_from_text(local_text.view(), fixed_clock),
                                    vault_data::database_from_text(remote_text.view(), fixed_clock),
                                    fixed_clock);
  EXPECT_EQ(described(of_parses.report(vault_data::entry_views(local_parse->root()))),
            described(reported.report));
}

TEST(MergeProperties, HoldForGeneratedPairs) {
  std::map<Shape, int> seen;
  int with_relinked_first = 0;
  for (std::uint32_t seed = 1; seed <= kPairs; ++seed) {
    const GeneratedPair pair = generate(seed);
    const Database& local = pair.local;
    const Database& remote = pair.remote;
    SCOPED_TRACE("seed " + std::to_string(seed) + " (" + shape_name(pair.shape) +
                 ")\nlocal:\n" + describe(local) + "remote:\n" + describe(remote));
    ++seen[pair.shape];

    const std::string local_before = describe(local);
    const std::string remote_before = describe(remote);
    const LogSplit split = split_logs(local, remote);
    const auto result = merge_databases(local, remote, fixed_clock);
    const auto& log = result.merged.log;
    const std::size_t common = split.common.size();

    // The shared start, then the tail by time, then id, remote copies ahead
    // of local ones; of each change only the last copy in that order stays.
    const std::vector<LogRecord> tail = expected_tail(split);
    const std::vector<LogRecord> order = every_copy(split, tail);
    const std::vector<LogRecord> expected = last_copies(order);
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
      EXPECT_EQ(text_of(log[index], false), text_of(expected[index], false)) << "record " << index;
    }
    EXPECT_FALSE(holds_a_change_twice(log));
    for (const Database* side : {&local, &remote}) {
      for (const LogRecord& made : side->log) EXPECT_TRUE(holds(log, made)) << describe(made);
    }
    if (!holds_a_change_twice(local.log)) {
      for (std::size_t index = 0; index < common; ++index) {
        EXPECT_EQ(text_of(log[index], true), text_of(local.log[index], true)) << "record " << index;
      }
    }

    // Linked one to the next; the first keeps the parent it came with.
    expect_linked(log);
    if (!expected.empty()) {
      EXPECT_EQ(log[0].parent_id, expected[0].parent_id);
      if (common == 0 && !expected[0].parent_id.empty()) ++with_relinked_first;
    }

    // Replaying one copy of a change gives what replaying every copy gives.
    EXPECT_EQ(described(walked_entries(log)), described(walked_entries(order)));

    // Entries are the replay of the merged log.
    Database replayed = result.merged;
    replay_log(replayed);
    EXPECT_EQ(describe(replayed), describe(result.merged));
    Database walked = result.merged;
    walked.entries = walked_entries(log);
    EXPECT_EQ(describe(walked), describe(result.merged));

    expect_merge_of_parses_writes_the_same(local, remote);

    // Taking the inputs instead of copying them gives the same merge.
    const auto taken = merge_databases(Database(local), Database(remote), fixed_clock);
    EXPECT_EQ(describe(taken.merged), describe(result.merged));
    EXPECT_EQ(taken.push_pending, result.push_pending);

    EXPECT_EQ(result.merged.edited, log.empty() ? 0 : log.back().t);
    EXPECT_EQ(result.merged.name, "");
    EXPECT_EQ(result.push_pending, lacks_a_local_change(local, remote));

    // Merging the other way round differs at most in which copy of a shared
    // record is kept, never in what the entries hold.
    const auto swapped = merge_databases(remote, local, fixed_clock);
    EXPECT_EQ(contents_of(swapped.merged), contents_of(result.merged));
    EXPECT_EQ(swapped.push_pending, lacks_a_local_change(remote, local));
    if (!holds_a_change_twice(local.log) && !holds_a_change_twice(remote.log)) {
      EXPECT_EQ(ids_of(swapped.merged.log), ids_of(log));
      EXPECT_EQ(tail_keys(swapped.merged.log, common), tail_keys(log, common));

      // Merging the same copy again writes the same; the other side merging
      // this result holds the same entries, and then neither has to push.
      const auto again = merge_databases(result.merged, remote, fixed_clock);
      EXPECT_EQ(describe(again.merged), describe(result.merged));
      const auto back = merge_databases(remote, result.merged, fixed_clock);
      EXPECT_EQ(contents_of(back.merged), contents_of(result.merged));
      EXPECT_FALSE(back.push_pending);
      EXPECT_FALSE(merge_databases(result.merged, back.merged, fixed_clock).push_pending);
    }

    EXPECT_EQ(describe(local), local_before);
    EXPECT_EQ(describe(remote), remote_before);
    if (HasFailure()) break;
  }
  // The generator reaches every shape and merges whose first record was not
  // the head of its own log.
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_GT(with_relinked_first, 0);
}

}  // namespace
