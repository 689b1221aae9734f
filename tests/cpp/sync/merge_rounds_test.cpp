// Devices that change their copies and merge each other's, fresh and stale,
// round after round: the log keeps each change once, so it stays the size of
// the changes made, and the devices end with the same entries.

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/step_clock.hpp"
#include "sync/log_fixtures.hpp"
#include "support/model/merge_oracle.hpp"
#include "support/model/database.hpp"

namespace {

using namespace sync_fixtures;
using merge_oracle::merge_databases;
using merge_oracle::same_change;

// Devices sharing one clock, each holding its copy of the database and the
// copies it held before; every change made anywhere is counted.
class Devices {
 public:
  explicit Devices(std::size_t count) : copies_(count, {Database(clock_)}) {}

  std::size_t count() const { return copies_.size(); }
  const Database& latest(std::size_t device) const { return copies_[device].back(); }
  // The copy the device held steps_back changes or merges ago (or its first).
  const Database& earlier(std::size_t device, std::size_t steps_back) const {
    const auto& held = copies_[device];
    return held[held.size() - 1 - std::min(steps_back, held.size() - 1)];
  }
  int changes() const { return changes_; }
  const std::map<std::string, std::string>& last_edits() const { return last_edits_; }

  void add(std::size_t device, const std::string& name, const std::string& password) {
    Database next = latest(device);
    next.add_entry(Entry(name, {{"password", password}}), clock_);
    record_change(device, std::move(next), name, password);
  }

  void edit(std::size_t device, const std::string& name, const std::string& password) {
    Database next = latest(device);
    next.update_entry(Entry(name, {{"password", password}}), clock_);
    record_change(device, std::move(next), name, password);
  }

  bool merge(std::size_t device, const Database& remote) {
    auto result = merge_databases(latest(device), remote, clock_);
    copies_[device].push_back(std::move(result.merged));
    return result.push_pending;
  }

  void merge_every_latest_copy() {
    for (std::size_t device = 0; device < count(); ++device) {
      for (std::size_t other = 0; other < count(); ++other) {
        if (other != device) merge(device, latest(other));
      }
    }
  }

 private:
  void record_change(std::size_t device, Database next, const std::string& name,
                     const std::string& password) {
    copies_[device].push_back(std::move(next));
    last_edits_[name] = password;
    ++changes_;
  }

  // A microsecond a reading, the unit in which documents keep times: the
  // last change made anywhere is the latest in time.
  test_support::StepClock clock_{1000, 10};
  std::vector<std::vector<Database>> copies_;
  std::map<std::string, std::string> last_edits_;
  int changes_ = 0;
};

std::map<vault_data::Plaintext, Properties> as_contents(
    const std::map<std::string, std::string>& edits) {
  std::map<vault_data::Plaintext, Properties> contents;
  for (const auto& edit : edits) contents[edit.first] = {{"password", edit.second}};
  return contents;
}

bool holds_a_change_twice(const std::vector<LogRecord>& log) {
  for (std::size_t first = 0; first < log.size(); ++first) {
    for (std::size_t second = first + 1; second < log.size(); ++second) {
      if (same_change(log[first], log[second])) return true;
    }
  }
  return false;
}

// Two devices add one entry each per round and hand out their copy; then each
// merges the copy that the other handed out one round earlier. Before each
// change was kept once, this reached 1,237 records for 31 entries.
TEST(MergeRounds, StaleRoundsKeepTheLogAtTheChangesMade) {
  constexpr std::size_t kRounds = 16;
  Devices devices(2);
  std::vector<Database> handed_out = {devices.latest(0), devices.latest(1)};
  for (std::size_t round = 0; round < kRounds; ++round) {
    devices.add(0, "a" + std::to_string(round), "p");
    devices.add(1, "b" + std::to_string(round), "p");
    std::vector<Database> now_handed_out = {devices.latest(0), devices.latest(1)};
    devices.merge(0, handed_out[1]);
    devices.merge(1, handed_out[0]);
    handed_out = std::move(now_handed_out);
    for (std::size_t device = 0; device < 2; ++device) {
      EXPECT_LE(devices.latest(device).log.size(), static_cast<std::size_t>(devices.changes()))
          << "round " << round << ", device " << device;
    }
  }
  // Each lacks only the other's last entry.
  for (std::size_t device = 0; device < 2; ++device) {
    EXPECT_EQ(devices.latest(device).log.size(), 2 * kRounds - 1);
    EXPECT_EQ(devices.latest(device).entries.size(), 2 * kRounds - 1);
  }
  devices.merge_every_latest_copy();
  for (std::size_t device = 0; device < 2; ++device) {
    EXPECT_EQ(devices.latest(device).log.size(), 2 * kRounds);
    EXPECT_EQ(contents_of(devices.latest(device)), as_contents(devices.last_edits()));
  }
}

// Three or four devices add and edit entries and merge each other's copies,
// fresh or a few steps old, at random; then each merges every other's latest.
TEST(MergeRounds, RandomDevicesEndWithTheSameEntriesAndEachChangeOnce) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t high) {
      return std::uniform_int_distribution<std::size_t>(0, high)(random);
    };
    Devices devices(3 + seed % 2);
    for (int step = 0; step < 150; ++step) {
      const std::size_t device = pick(devices.count() - 1);
      const std::vector<std::string> names = devices.latest(device).entry_names();
      const std::string password = "s" + std::to_string(step);
      switch (pick(3)) {
        case 0:
          devices.add(device, "e" + std::to_string(step), password);
          break;
        case 1:
          if (names.empty()) break;
          devices.edit(device, names[pick(names.size() - 1)], password);
          break;
        default: {
          const std::size_t other = (device + 1 + pick(devices.count() - 2)) % devices.count();
          devices.merge(device, devices.earlier(other, pick(1) == 0 ? 0 : pick(6)));
          break;
        }
      }
      ASSERT_LE(devices.latest(device).log.size(), static_cast<std::size_t>(devices.changes()))
          << "step " << step;
    }
    devices.merge_every_latest_copy();
    for (std::size_t device = 0; device < devices.count(); ++device) {
      SCOPED_TRACE("device " + std::to_string(device));
      const Database& held = devices.latest(device);
      EXPECT_EQ(held.log.size(), static_cast<std::size_t>(devices.changes()));
      EXPECT_FALSE(holds_a_change_twice(held.log));
      EXPECT_EQ(contents_of(held), as_contents(devices.last_edits()));
    }
  }
}

// The round of the sync guide: A adds "mail" while B edits "bank", A merges
// B's copy and pushes, B merges A's merged copy.
TEST(MergeRounds, TheDocumentedRoundEndsWithEachChangeOnceAndNothingToPush) {
  Devices devices(2);
  devices.add(0, "bank", "old");
  devices.merge(1, devices.latest(0));  // B's first copy
  devices.add(0, "mail", "m");
  devices.edit(1, "bank", "new");

  EXPECT_TRUE(devices.merge(0, devices.latest(1)));
  EXPECT_FALSE(devices.merge(1, devices.latest(0)));
  for (std::size_t device = 0; device < 2; ++device) {
    EXPECT_EQ(devices.latest(device).log.size(), 3u);
    EXPECT_FALSE(holds_a_change_twice(devices.latest(device).log));
    EXPECT_EQ(contents_of(devices.latest(device)), as_contents(devices.last_edits()));
  }
  EXPECT_EQ(ids_of(devices.latest(0).log), ids_of(devices.latest(1).log));
  EXPECT_FALSE(devices.merge(0, devices.latest(1)));
}

}  // namespace
