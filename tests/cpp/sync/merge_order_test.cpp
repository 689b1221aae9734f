// The work of ordering a merge, counted: records of one id but other content
// must not be compared with each other one by one.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "sync/merge_order.hpp"

namespace counted {

// A record in the shape merge_order reads, whose comparisons are counted.
struct Record {
  std::string id;
  std::string parent_id;
  vault_data::Timestamp t = 0;
  vault_data::LogAction action = vault_data::LogAction::ADD;
  std::string entry_name;
  struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> properties;
  } entry;
};

std::size_t comparisons = 0;

bool same_change(const Record& a, const Record& b) {
  ++comparisons;
  return a.id == b.id && a.action == b.action && a.entry_name == b.entry_name &&
         a.entry.name == b.entry.name && a.entry.properties == b.entry.properties;
}

bool records_equal(const Record& a, const Record& b) {
  return same_change(a, b) && a.parent_id == b.parent_id;
}

}  // namespace counted

namespace {

enum class Varied { entry_name, entry_field, property_value, action };

// count records of one id, each different from the others only in varied.
std::vector<counted::Record> one_id_records(std::size_t count, Varied varied, std::size_t first) {
  std::vector<counted::Record> log(count);
  for (std::size_t index = 0; index < count; ++index) {
    counted::Record& record = log[index];
    const std::string number = std::to_string(first + index);
    record.id = std::string(32, 'a');
    record.t = static_cast<vault_data::Timestamp>(first + index);
    record.entry_name = varied == Varied::entry_name ? "entry" + number : "entry";
    record.entry.name = varied == Varied::entry_field ? "name" + number : "entry";
    record.entry.properties = {{"password", varied == Varied::property_value ? number : "same"}};
    if (varied == Varied::action) {
      // Three actions give only three changes; the rest vary the entry name.
      record.action = static_cast<vault_data::LogAction>((first + index) % 3);
      record.entry_name = "entry" + number;
    }
  }
  return log;
}

class MergeOrderWork : public ::testing::TestWithParam<Varied> {};

TEST_P(MergeOrderWork, RecordsOfOneIdAreComparedAboutOnceEach) {
  constexpr std::size_t kEachSide = 10000;
  std::vector<counted::Record> local = one_id_records(kEachSide, GetParam(), 0);
  std::vector<counted::Record> remote = one_id_records(kEachSide, GetParam(), kEachSide);
  counted::comparisons = 0;
  const auto order = vault_sync::merge_order(local, remote);
  ASSERT_EQ(order.size(), 2 * kEachSide);
  for (const auto& placed : order) EXPECT_NE(placed.sides, vault_sync::kNoSide);
  // A comparison per record and a few for hash collisions; searching every
  // record of the id would take 2 * 10^8.
  EXPECT_LT(counted::comparisons, 4 * kEachSide);
}

std::string field_name(const ::testing::TestParamInfo<Varied>& info) {
  static const char* const names[] = {"entry_name", "entry_field", "property_value", "action"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Fields, MergeOrderWork,
                         ::testing::Values(Varied::entry_name, Varied::entry_field,
                                           Varied::property_value, Varied::action),
                         field_name);

}  // namespace
