// An edited document writes exactly the text of the model that
// database_from_json builds, after the same change.
#include "data/document_edit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "support/fixed_clock.hpp"

namespace {

using vault_data::Database;
using vault_data::DocumentEdit;
using vault_data::Entry;

// Documents as other writers might leave them: keys out of order and
// repeated, members missing, of other types or unknown, escapes, odd times.
const char* const documents[] = {
    R"({})",
    R"([1, 2])",
    R"({"entries": [], "log": {}, "name": 7})",
    R"({"edited": "  -12x", "entries": {"b": {}, "a": {"name": "other", "properties": {"x": 1, "password": "p"}}}})",
    R"({"entries": {"a": {"properties": {"password": "first"}}, "a": {"edited": "5", "properties": {"password": "last"}}}, "name": "db"})",
    R"({"entries": {"B": 1, "a": "x", "": {"edited": "12", "properties": {"p": "1", "q": "\u00e9\n", "p": "2"}}}})",
    R"({"entries": {"x": {}}, "entries": {"y": {}}, "log": [{"action": "ADD"}, {"action": "REMOVE", "id": "a", "id": "b"}]})",
    R"({"name": "\u2028db\"", "edited": "99", "entries": {"mail": {"edited": "3", "name": "mail", "properties": {"password": "m", "notes": "\u0000"}}},
        "log": [{"t": "10", "parent_id": "", "id": "r1", "entry_name": "mail", "entry": {"name": "mail", "properties": {"password": "m"}}, "action": "ADD", "extra": [1]},
                {"action": "UPDATE", "entry": 3, "entry_name": 4, "id": "r2", "parent_id": "r1", "t": 20},
                {"action": "UPDATE", "entry": {"properties": {"z": "1", "a": "2", "z": "3"}}, "id": "r3", "parent_id": "r2", "t": "30"}]})",
};

// The change a call makes, applied to either form.
struct Change {
  const char* description;
  bool update;
  const char* entry_name;
};

const Change changes[] = {
    {"add first", false, ""},
    {"add between", false, "b0"},
    {"add last", false, "zzz"},
    {"update mail", true, "mail"},
    {"update a", true, "a"},
    {"update the empty name", true, ""},
    {"add mail", false, "mail"},
    {"update missing", true, "missing"},
};

template <class Document>
void apply(Document& document, const Change& change, const vault_data::Clock& clock) {
  Entry entry(change.entry_name, {{"notes", "new"}, {"password", "changed"}, {"username", "u"}});
  if (change.update) {
    document.update_entry(std::move(entry), clock);
  } else {
    document.add_entry(std::move(entry), clock);
  }
}

// The text with the new record's random id made the model's.
std::string with_id(std::string text, const std::string& id, const std::string& model_id) {
  const std::size_t at = text.rfind("\"id\": \"" + id + "\"");
  if (at != std::string::npos) text.replace(at + 7, id.size(), model_id);
  return text;
}

std::string last_id(const std::string& text) {
  const auto parsed = vault_json::ParsedText::parse(text);
  const auto log = vault_json::elements(*vault_json::member(parsed->root(), "log"));
  return std::string(vault_json::string_member(log.back(), "id"));
}

TEST(DocumentEdit, WritesTheTextOfTheModelAfterTheSameChange) {
  const test_support::FixedClock clock(1'700'000'000'000'0000);
  for (const char* text : documents) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.description) + " in " + text);
      const auto parsed = vault_json::ParsedText::parse(text);
      ASSERT_TRUE(parsed);
      Database model = vault_data::database_from_json(parsed->root(), clock);
      DocumentEdit edit(parsed->root());

      std::optional<std::string> model_failure;
      try {
        apply(model, change, clock);
      } catch (const vault_data::EncryptedDBError& error) {
        model_failure = error.type + ": " + error.message;
      }
      std::optional<std::string> edit_failure;
      try {
        apply(edit, change, clock);
      } catch (const vault_data::EncryptedDBError& error) {
        edit_failure = error.type + ": " + error.message;
      }
      ASSERT_EQ(edit_failure, model_failure);

      std::string edited;
      edit.write(edited);
      const std::string expected(vault_data::database_to_text(model).view());
      if (model_failure) {
        EXPECT_EQ(edited, expected);
      } else {
        EXPECT_EQ(with_id(edited, last_id(edited), model.last_log_id()), expected);
      }
    }
  }
}

TEST(DocumentEdit, RefusesWhatTheModelRefuses) {
  const auto parsed = vault_json::ParsedText::parse(
      R"({"log": [{"action": "ADD"}, {"action": "add"}]})");
  ASSERT_TRUE(parsed);
  EXPECT_THROW(DocumentEdit{parsed->root()}, vault_data::DatabaseLoadError);
}

}  // namespace
