#pragma once
// Small logs for merge tests: records written out by hand, databases holding
// them, and a table of log pairs with their split and merge.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/model.hpp"
#include "support/describe.hpp"
#include "support/fixed_clock.hpp"
#include "support/model/database.hpp"

namespace sync_fixtures {

using vault_data::Database;
using vault_data::Entry;
using vault_data::LogAction;
using vault_data::LogRecord;
using vault_data::Properties;
using vault_data::Timestamp;
using Ids = std::vector<std::string>;

// The merge reads a clock only for the new database's loaded_at, which no
// test compares; one fixed reading keeps every result independent of time.
inline const test_support::FixedClock fixed_clock{0};

inline LogRecord record(std::string id, Timestamp t, LogAction action, std::string entry_name,
                        Properties properties = {}) {
  LogRecord made;
  made.id = std::move(id);
  made.t = t;
  made.action = action;
  made.entry = Entry(entry_name, std::move(properties));
  made.entry_name = std::move(entry_name);
  return made;
}

inline LogRecord add(std::string id, Timestamp t, std::string name, std::string password = "p") {
  return record(std::move(id), t, LogAction::ADD, std::move(name), {{"password", password}});
}

inline LogRecord update(std::string id, Timestamp t, std::string name, std::string password) {
  return record(std::move(id), t, LogAction::UPDATE, std::move(name), {{"password", password}});
}

inline LogRecord remove(std::string id, Timestamp t, std::string name) {
  return record(std::move(id), t, LogAction::REMOVE, std::move(name));
}

// Links each record to the one before it, the first to nothing, as appending
// one change at a time does.
inline std::vector<LogRecord> chained(std::vector<LogRecord> records) {
  std::string parent;
  for (LogRecord& made : records) {
    made.parent_id = parent;
    parent = made.id;
  }
  return records;
}

// A database with the chained log. The merge reads only logs, so the entries
// stay empty unless a test sets them.
inline Database database_of(std::vector<LogRecord> records) {
  Database database(fixed_clock);
  database.log = chained(std::move(records));
  return database;
}

inline Ids ids_of(const std::vector<LogRecord>& log) {
  Ids ids;
  for (const LogRecord& made : log) ids.push_back(made.id);
  return ids;
}

// Entry name to properties: what an entry holds, without when it was edited.
inline std::map<vault_data::Plaintext, Properties> contents_of(const Database& database) {
  std::map<vault_data::Plaintext, Properties> contents;
  for (const auto& stored : database.entries) contents[stored.first] = stored.second.properties;
  return contents;
}

using test_support::describe;

// Pairs of logs with how they split and what the merge makes of them; the
// split and merge tests both run over this one table.
struct LogPair {
  const char* name;
  std::vector<LogRecord> local;
  std::vector<LogRecord> remote;
  Ids common;         // the shared start
  Ids local_only;     // local records after it
  Ids remote_only;    // remote records after it
  Ids merged;         // the merged log
  bool push_pending;  // the local log holds a change the remote one lacks
};

inline std::vector<LogPair> log_pairs() {
  const LogRecord a = add("a", 1, "mail");
  const LogRecord b = update("b", 2, "mail", "q");
  const LogRecord c = add("c", 3, "bank");
  const LogRecord x = add("x", 4, "shop");
  const LogRecord early = add("early", 0, "shop");
  const LogRecord late = add("late", 9, "shop");
  const LogRecord a_changed = add("a", 1, "mail", "other");  // a's id, another change
  return {
      {"identical", {a, b, c}, {a, b, c}, {"a", "b", "c"}, {}, {}, {"a", "b", "c"}, false},
      {"local is a prefix", {a}, {a, b, c}, {"a"}, {}, {"b", "c"}, {"a", "b", "c"}, false},
      {"local is a prefix, the rest out of time order", {a}, {a, c, b}, {"a"}, {}, {"c", "b"},
       {"a", "b", "c"}, false},
      {"remote is a prefix", {a, b, c}, {a, b}, {"a", "b"}, {"c"}, {}, {"a", "b", "c"}, true},
      {"remote is a prefix, the rest out of time order", {a, c, b}, {a}, {"a"}, {"c", "b"}, {},
       {"a", "b", "c"}, true},
      {"both empty", {}, {}, {}, {}, {}, {}, false},
      {"local empty", {}, {a, b}, {}, {}, {"a", "b"}, {"a", "b"}, false},
      {"local empty, remote out of time order", {}, {c, a, b}, {}, {}, {"c", "a", "b"},
       {"a", "b", "c"}, false},
      {"remote empty", {a, b}, {}, {}, {"a", "b"}, {}, {"a", "b"}, true},
      {"remote empty, local out of time order", {c, b, a}, {}, {}, {"c", "b", "a"}, {},
       {"a", "b", "c"}, true},
      // The two a records differ in their parents only: one change, kept once.
      {"no common start", {x, a}, {a, b}, {}, {"x", "a"}, {"a", "b"}, {"a", "b", "x"}, true},
      {"no common start, interleaved by time", {late, a}, {early, c}, {}, {"late", "a"},
       {"early", "c"}, {"early", "a", "c", "late"}, true},
      {"divergence", {a, b, c}, {a, b, x}, {"a", "b"}, {"c"}, {"x"}, {"a", "b", "c", "x"}, true},
      // Matching is by position: after the first difference nothing more is
      // shared, but c, held by both, stands once.
      {"same record later", {a, x, c}, {a, b, c}, {"a"}, {"x", "c"}, {"b", "c"},
       {"a", "b", "c", "x"}, true},
      {"every local change is held elsewhere on the remote side", {a, c}, {x, c, a}, {},
       {"a", "c"}, {"x", "c", "a"}, {"a", "c", "x"}, false},
      // A log that an older merge left with one change twice.
      {"one change twice in both logs", {a, b, b}, {a, b, b}, {"a", "b", "b"}, {}, {},
       {"a", "b"}, false},
      {"one change twice in the local tail", {a, b, b}, {a}, {"a"}, {"b", "b"}, {}, {"a", "b"},
       true},
      // One id, two changes: both stay, and the remote lacks the local one.
      {"one id, different changes", {a_changed}, {a}, {}, {"a"}, {"a"}, {"a", "a"}, true},
  };
}

// Two copies of one log whose records differ only in t and the entry's edited,
// which record equality leaves out: local {a at 1, b at 2 with entry edited 7},
// remote the same with a at 100, b at 50 and b's entry edited 60.
struct CopiesDifferingInTimes {
  Database local = database_of({add("a", 1, "mail"), add("b", 2, "bank")});
  Database remote = local;

  CopiesDifferingInTimes() {
    local.log[1].entry.edited = 7;
    remote.log[0].t = 100;
    remote.log[1].t = 50;
    remote.log[1].entry.edited = 60;
  }
};

// Each record after the first names its predecessor as parent.
inline void expect_linked(const std::vector<LogRecord>& log) {
  for (std::size_t index = 1; index < log.size(); ++index) {
    EXPECT_EQ(log[index].parent_id, log[index - 1].id) << "record " << index;
  }
}

// The text of database with its times made whole microseconds, which the
// text keeps (the fixtures' times are ticks of a tenth of one).
inline vault_storage::SecretString text_keeping_times(Database database) {
  for (LogRecord& made : database.log) {
    made.t *= 10;
    made.entry.edited *= 10;
  }
  for (auto& named : database.entries) named.second.edited *= 10;
  database.edited *= 10;
  return vault_data::database_to_text(database);
}

}  // namespace sync_fixtures
