// An edited document writes exactly the text of the model that
// database_from_json builds, after the same change.
#include "data/document_edit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "support/fixed_clock.hpp"
#include "support/model/database.hpp"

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
enum class Kind { add, update, remove, rename, remove_and_add_back };

// new_name is read by a rename only; the other kinds leave it empty.
struct Change {
  const char* description;
  Kind kind;
  const char* entry_name;
  const char* new_name = "";
};

// Run against every document, so the same change may succeed in one and throw in another. The
// names aim at different places in the sorted entries: the empty name sorts before all others,
// "zzz" after those in the documents, and "missing" occurs in none of them.
const Change changes[] = {
    {"add first", Kind::add, ""},
    {"add between", Kind::add, "b0"},
    {"add last", Kind::add, "zzz"},
    {"update mail", Kind::update, "mail"},
    {"update a", Kind::update, "a"},
    {"update the empty name", Kind::update, ""},
    {"add mail", Kind::add, "mail"},
    {"update missing", Kind::update, "missing"},
    {"remove mail", Kind::remove, "mail"},
    {"remove a", Kind::remove, "a"},
    {"remove missing", Kind::remove, "missing"},
    {"rename mail to post", Kind::rename, "mail", "post"},
    {"rename a to the empty name", Kind::rename, "a", ""},
    {"rename a onto b", Kind::rename, "a", "b"},
    {"remove mail and add it back", Kind::remove_and_add_back, "mail"},
};

// These two overloads let apply ask the same question of either form. They must stand above the
// template: the argument types belong to vault_data, so a later overload in this namespace would
// not be found when it is instantiated.
bool exists(const Database& document, std::string_view name) { return document.entries.count(name) != 0; }
bool exists(const DocumentEdit& document, std::string_view name) { return document.has_entry(name); }

// One body drives both the model and the edit, so the two run the same calls in the same order and
// a difference in the result comes from the forms themselves. Failures leave as exceptions for the
// caller to compare.
template <class Document>
void apply(Document& document, const Change& change, const vault_data::Clock& clock) {
  Entry entry(change.entry_name, {{"notes", "new"}, {"password", "changed"}, {"username", "u"}});
  switch (change.kind) {
    case Kind::add:
      return document.add_entry(std::move(entry), clock);
    case Kind::update:
      return document.update_entry(std::move(entry), clock);
    case Kind::remove:
      return document.remove_entry(change.entry_name, clock);
    case Kind::rename: {
      // Copied before the removal, as the content is gone from the entries afterwards. A missing
      // source throws here, before the target name is looked at.
      Entry renamed = document.get_entry(change.entry_name);
      // Checked before anything is removed. Leaving this to add_entry would also throw, but only
      // after the removal had been logged. Both forms pass the same arguments, so their messages
      // agree whatever the document is called.
      if (exists(document, change.new_name)) throw vault_data::EntryAlreadyExists(change.new_name, "");
      document.remove_entry(change.entry_name, clock);
      // Only the name changes; properties and the edited time go along to the new entry.
      renamed.name = change.new_name;
      return document.add_entry(std::move(renamed), clock);
    }
    case Kind::remove_and_add_back:
      // Throws when the entry is absent, and the add is then not reached. Otherwise two records
      // are appended, the second linked to the first.
      document.remove_entry(change.entry_name, clock);
      return document.add_entry(std::move(entry), clock);
  }
}

// The text with the new records' random ids (in id and parent_id) made the model's.
std::string with_model_ids(std::string text, const Database& model) {
  const auto parsed = vault_json::ParsedText::parse(text);
  const auto log = vault_json::elements(*vault_json::member(parsed->root(), "log"));
  std::vector<std::pair<std::string, std::string>> replacements;
  // Stops at the shorter log; a difference in length is left for the comparison of the whole texts
  // to report.
  for (std::size_t i = 0; i < log.size() && i < model.log.size(); ++i) {
    const std::string id(vault_json::string_member(log[i], "id"));
    // Records whose ids already agree are skipped. The others are gathered as strings of their own
    // before the text is altered.
    if (id != model.log[i].id) replacements.emplace_back(id, model.log[i].id);
  }
  for (const auto& [id, model_id] : replacements) {
    // Every occurrence is replaced because a new id can appear twice: after a removal and an add,
    // the removal's id is also the parent_id of the add.
    for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at)) {
      text.replace(at, id.size(), model_id);
    }
  }
  return text;
}

TEST(DocumentEdit, WritesTheTextOfTheModelAfterTheSameChange) {
  // A clock that stands still gives both forms the same times, even if one reads it more often
  // than the other.
  const test_support::FixedClock clock(1'700'000'000'000'0000);
  for (const char* text : documents) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.description) + " in " + text);
      const auto parsed = vault_json::ParsedText::parse(text);
      ASSERT_TRUE(parsed);
      // Built anew for each change, as is the edit, so that no change sees the effects of the one
      // before.
      Database model = vault_data::database_from_json(parsed->root(), clock);
      DocumentEdit edit(parsed->root());

      // Stays empty when the change succeeds. Comparing the two optionals therefore also catches
      // one form failing where the other does not, besides differences in type or message.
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

      // Written out after a failed change too: the texts must still match, so neither form may be
      // left half changed in a way the other is not.
      std::string edited;
      edit.write(edited);
      // Copied into a string at once, since the object the view comes from is a temporary that
      // ends with this statement.
      const std::string expected(vault_data::database_to_text(model).view());
      // A failure leaves no record behind in either form, so the ids then agree too.
      EXPECT_EQ(with_model_ids(edited, model), expected);
    }
  }
}

TEST(DocumentEdit, GetsEntriesAndLoggedVersionsAsTheModelHasThem) {
  const test_support::FixedClock clock(1'700'000'000'000'0000);
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    const auto parsed = vault_json::ParsedText::parse(text);
    ASSERT_TRUE(parsed);
    const Database model = vault_data::database_from_json(parsed->root(), clock);
    const DocumentEdit edit(parsed->root());
    for (const auto& [name, entry] : model.entries) {
      EXPECT_TRUE(edit.has_entry(name));
      // Compared as text, which covers whatever an entry writes without naming its fields here.
      EXPECT_EQ(vault_data::entry_to_text(edit.get_entry(name)).view(),
                vault_data::entry_to_text(entry).view());
    }
    EXPECT_FALSE(edit.has_entry("missing"));
    EXPECT_THROW(edit.get_entry("missing"), vault_data::EntryDoesNotExist);
    for (auto record = model.log.rbegin(); record != model.log.rend(); ++record) {
      const std::optional<Entry> logged = edit.logged_entry(record->id, record->entry_name);
      ASSERT_TRUE(logged) << record->id;
      // The last record of an id and name is the one found; earlier duplicates are shadowed.
      const auto last = std::find_if(model.log.rbegin(), model.log.rend(), [&](const auto& other) {
        // The search finds at least the record being visited, so the result can be dereferenced
        // without a check.
        return other.id == record->id && other.entry_name == record->entry_name;
      });
      EXPECT_EQ(vault_data::entry_to_text(*logged).view(), vault_data::entry_to_text(last->entry).view());
    }
    // An unknown id gives an empty optional, where get_entry throws for an unknown name.
    EXPECT_EQ(edit.logged_entry("no such id", "mail"), std::nullopt);
  }
}

TEST(DocumentEdit, RefusesWhatTheModelRefuses) {
  // The documents above include a record with nothing but the action "ADD", and that one loads.
  // The lower-case "add" is thus what is refused, and already on construction, before any change
  // is asked for.
  const auto parsed = vault_json::ParsedText::parse(
      R"({"log": [{"action": "ADD"}, {"action": "add"}]})");
  ASSERT_TRUE(parsed);
  EXPECT_THROW(DocumentEdit{parsed->root()}, vault_data::DatabaseLoadError);
}

}  // namespace
