// The held document's indexes answer what a pass over the parse would, by
// the model's rules (the last of repeated keys, records of names no entry
// has), and its parser serves another parse once no one else holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calls/vault/held_document.hpp"
#include "data/errors.hpp"
#include "json/reader.hpp"

namespace {

using vault_calls::HeldDocument;

std::shared_ptr<const HeldDocument> held(const std::string& text,
                                         vault_calls::LogGroups groups = vault_calls::LogGroups::now) {
  std::optional<vault_json::ParsedText> parsed = vault_json::ParsedText::parse(text);
  if (!parsed) throw std::runtime_error("not JSON");
  return HeldDocument::make({}, std::move(*parsed), text.size(), groups);
}

constexpr vault_calls::LogGroups both_times[] = {vault_calls::LogGroups::now,
                                                 vault_calls::LogGroups::on_first_use};

std::string record(const std::string& id, const std::string& action, const std::string& name,
                   const std::string& t) {
  return R"({"action": ")" + action + R"(", "entry": {}, "entry_name": ")" + name + R"(", "id": ")" + id +
         R"(", "parent_id": "", "t": ")" + t + R"("})";
}

const std::string text =
    R"({"edited": "9", "entries": {"b": {"name": "first b"}, "c": {}, "a": {}, "b": {"name": "last b"}}, "log": [)" +
    record("1", "ADD", "a", "30") + ", " + record("2", "ADD", "gone", "10") + ", " +
    record("3", "UPDATE", "a", "20") + ", " + record("4", "REMOVE", "gone", "40") + ", " +
    // The last of repeated keys counts: this record is b's.
    R"({"action": "ADD", "entry_name": "a", "entry_name": "b", "id": "5", "t": "5"}], "name": ""})";

std::vector<std::string> ids(const HeldDocument& document, const std::string& name) {
  std::vector<std::string> found;
  for (const vault_json::Element record : document.records_of(name)) {
    found.emplace_back(vault_json::string_member(record, "id"));
  }
  return found;
}

// Grouped as it is indexed or on first use, the log answers the same.
TEST(HeldDocumentTest, IndexesEntriesByNameAndRecordsByEntryNameAsThePassOverTheParseWould) {
  for (const vault_calls::LogGroups groups : both_times) {
    SCOPED_TRACE(groups == vault_calls::LogGroups::now ? "grouped now" : "grouped on first use");
    const auto document = held(text, groups);
    std::vector<std::string> names;
    for (const auto& [name, entry] : document->entries()) names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(document->entry("b"));
    EXPECT_EQ(vault_json::string_member(*document->entry("b"), "name"), "last b");
    EXPECT_FALSE(document->entry("gone"));
    EXPECT_FALSE(document->entry(""));

    // Each name's records, in log order.
    const struct {
      std::string name;
      std::vector<std::string> records;
    } cases[] = {{"a", {"1", "3"}}, {"b", {"5"}}, {"c", {}}, {"gone", {"2", "4"}}, {"nobody", {}}};
    for (const auto& each : cases) EXPECT_EQ(ids(*document, each.name), each.records) << each.name;
    // Times are in ticks of 100 ns: the text's microseconds times ten.
    EXPECT_EQ(document->newest_of_entry(0), std::optional<vault_data::Timestamp>(300));
    EXPECT_EQ(document->newest_of_entry(1), std::optional<vault_data::Timestamp>(50));
    EXPECT_EQ(document->newest_of_entry(2), std::nullopt);
    EXPECT_EQ(document->newest_record(), std::optional<vault_data::Timestamp>(400));
    EXPECT_EQ(document->log().size(), 5u);
  }
}

// A long log is read in two halves at once: the groups of both come together
// in log order, names of either half alone included.
TEST(HeldDocumentTest, ALongLogIndexesAsAShortOneWould) {
  constexpr int count = 40'000;
  std::string log;
  std::map<std::string, std::vector<std::string>> expected;
  std::map<std::string, vault_data::Timestamp> newest;
  vault_data::Timestamp newest_of_all = 0;
  for (int at = 0; at < count; ++at) {
    const std::string name = at < count / 2 ? "early " + std::to_string(at % 5)
                             : at % 2 == 0   ? "both " + std::to_string(at % 3)
                                             : "late " + std::to_string(at % 4);
    const int t = (at * 7919) % 100'000;
    if (at > 0) log += ", ";
    log += record(std::to_string(at), "UPDATE", at < count / 4 ? "both " + std::to_string(at % 3) : name,
                  std::to_string(t));
    const std::string& named = at < count / 4 ? "both " + std::to_string(at % 3) : name;
    expected[named].push_back(std::to_string(at));
    newest[named] = std::max(newest[named], vault_data::Timestamp(t) * 10);
    newest_of_all = std::max(newest_of_all, vault_data::Timestamp(t) * 10);
  }
  const auto document =
      held(R"({"entries": {"both 0": {}, "early 1": {}, "late 3": {}, "none": {}}, "log": [)" + log + "]}");
  for (const auto& [name, records] : expected) EXPECT_EQ(ids(*document, name), records) << name;
  EXPECT_EQ(document->newest_of_entry(0), newest["both 0"]);
  EXPECT_EQ(document->newest_of_entry(1), newest["early 1"]);
  EXPECT_EQ(document->newest_of_entry(2), newest["late 3"]);
  EXPECT_EQ(document->newest_of_entry(3), std::nullopt);
  EXPECT_EQ(document->newest_record(), newest_of_all);
  // A bad record in the later half fails the whole index.
  EXPECT_THROW(held(R"({"log": [)" + log + ", " + record("x", "MOVE", "a", "1") + "]}"),
               vault_data::DatabaseLoadError);
}

// Whenever the log is grouped, every record's action is checked as the
// document is indexed, the last record's too.
TEST(HeldDocumentTest, ARecordOfAnUnknownActionIsRefusedAsTheModelRefusesIt) {
  for (const vault_calls::LogGroups groups : both_times) {
    const std::string good = record("1", "ADD", "a", "1") + ", ";
    EXPECT_THROW(held(R"({"entries": {}, "log": [)" + good + record("2", "RENAME", "a", "1") + "]}", groups),
                 vault_data::DatabaseLoadError);
    EXPECT_THROW(held(R"({"log": [{"entry_name": "a"}]})", groups), vault_data::DatabaseLoadError);
    // The last of repeated keys is the record's action.
    EXPECT_THROW(held(R"({"log": [{"action": "ADD", "action": "MOVE", "entry_name": "a"}]})", groups),
                 vault_data::DatabaseLoadError);
    EXPECT_NO_THROW(held(R"({"log": [{"action": "MOVE", "action": "ADD", "entry_name": "a"}]})", groups));
  }
}

TEST(HeldDocumentTest, ItsParserServesTheNextParseOnlyOnceNoOneElseHoldsIt) {
  auto document = held(text);
  auto other_holder = document;
  EXPECT_FALSE(HeldDocument::parser_of_last(std::move(document)));
  std::optional<vault_json::PreparedParser> parser = HeldDocument::parser_of_last(std::move(other_holder));
  ASSERT_TRUE(parser) << "the last holder's parser";
  EXPECT_GE(parser->capacity(), text.size());
  const std::string next = R"({"entries": {"x": {}}, "log": []})" + std::string(64, ' ');
  std::optional<vault_json::ParsedText> reparsed =
      vault_json::ParsedText::parse_padded(std::string_view(next).substr(0, next.size() - 64), std::move(*parser));
  ASSERT_TRUE(reparsed);
  const auto again = HeldDocument::make({}, std::move(*reparsed), next.size());
  ASSERT_EQ(again->entries().size(), 1u);
  EXPECT_EQ(again->entries()[0].first, "x");
}

}  // namespace
