// The view answers exactly as the model that database_from_json builds.
#include "data/document_view.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "support/step_clock.hpp"
#include "support/model/database.hpp"

namespace {

using vault_data::DocumentView;

// Covers roots that are no object, mistyped entries and properties, an entry whose name differs
// from its key, and repeated keys at three levels: "entries" itself, an entry and a property.
const char* const documents[] = {
    R"({})",
    R"([1, 2])",
    R"({"entries": [], "name": "n"})",
    R"({"entries": {"b": {}, "a": {"name": "other", "properties": {"password": "p", "x": 1}}}})",
    R"({"entries": {"a": {"properties": {"password": "first"}}, "a": {"properties": {"password": "last"}}}, "name": "db"})",
    R"({"entries": {"B": 1, "a": "x", "": {"edited": "12", "properties": {"p": "1", "p": "2"}}}})",
    R"({"entries": {"x": {}}, "entries": {"y": {}}, "log": [{"action": "ADD"}, {"action": "REMOVE"}]})",
};

TEST(DocumentView, AnswersAsTheModelDoes) {
  const test_support::StepClock clock;
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    const auto parsed = vault_json::ParsedText::parse(text);
    ASSERT_TRUE(parsed);
    const vault_data::Database model = vault_data::database_from_json(parsed->root(), clock);
    const DocumentView view(parsed->root());
    // The loop below takes its names from the model, so the lists must match first; otherwise an
    // entry known only to the view would go unnoticed.
    ASSERT_EQ(view.entry_names(), model.entry_names());
    for (const std::string& name : model.entry_names()) {
      const vault_data::Entry expected = model.get_entry(name);
      const vault_data::Entry seen = view.get_entry(name);
      EXPECT_EQ(seen.name, expected.name);
      EXPECT_EQ(seen.properties, expected.properties);
      EXPECT_EQ(seen.edited, expected.edited);
    }
    // No document above has an entry called "missing". The message contains the database's name,
    // so comparing the two messages also checks that the view reads that name as the model does,
    // including when it is absent.
    try {
      (void)view.get_entry("missing");
      ADD_FAILURE() << "no EntryDoesNotExist";
    } catch (const vault_data::EntryDoesNotExist& error) {
      try {
        (void)model.get_entry("missing");
      } catch (const vault_data::EntryDoesNotExist& expected) {
        EXPECT_EQ(error.message, expected.message);
      }
    }
  }
}

// The log is checked when the view is constructed, even though the lookups tested above concern
// entries only. A bad action in any record, or a record that is no object, is therefore refused
// before the first question is asked.
TEST(DocumentView, RefusesWhatTheModelRefuses) {
  for (const char* text : {R"({"log": [{"action": "ADD"}, {"action": "add"}]})",
                           R"({"log": [{}]})", R"({"log": [{"action": 1}]})", R"({"log": [5]})"}) {
    SCOPED_TRACE(text);
    const auto parsed = vault_json::ParsedText::parse(text);
    // Each text must be valid JSON, so that the errors below come from loading and not from
    // parsing.
    ASSERT_TRUE(parsed);
    EXPECT_THROW(DocumentView{parsed->root()}, vault_data::DatabaseLoadError);
    EXPECT_THROW(vault_data::database_from_json(parsed->root(), test_support::StepClock()),
                 vault_data::DatabaseLoadError);
  }
}

}  // namespace
