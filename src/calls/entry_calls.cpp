#include "calls/entry_calls.hpp"

#include <optional>
#include <type_traits>
#include <utility>

#include "calls/call_result.hpp"
#include "calls/database_file.hpp"
#include "data/document.hpp"
#include "data/errors.hpp"
#include "data/model.hpp"
#include "json/reader.hpp"

namespace vault_calls {
namespace {

using vault_data::Entry;

constexpr const char* could_not_access = "Could not access database";
constexpr const char* bad_entry_data = "Could not save entry, bad entry data";

// What sets the entry calls apart around their own work, besides whether
// they read (on a view of the document) or change it (on the model).
struct EntryCallRules {
  const char* not_open_type;  // the failure type for a database that does not open
  bool null_when_load_fails;  // answer the text null for a document that does not load
};

constexpr EntryCallRules listing{"invalid", true};
constexpr EntryCallRules reading{"db_error", false};
constexpr EntryCallRules changing{"db_error", false};

// The checks in their one order: the database opens, the entry data is JSON,
// the document loads; then the work runs, and what it changed is saved. A
// call that works on a DocumentEdit changes the file, so it reads it under
// the lock; one on a DocumentView only reads.
template <class Document, class Work>
std::string run(const CallContext& context, std::string_view name, std::string_view passphrase,
                const EntryCallRules& rules, std::optional<std::string_view> entry_data, Work work) {
  constexpr bool changes = std::is_same_v<Document, vault_data::DocumentEdit>;
  OpenedDatabase opened =
      OpenedDatabase::open(context, name, passphrase, changes ? Access::change : Access::read);
  if (!opened.opens()) return failure_result(rules.not_open_type, could_not_access);

  std::optional<vault_json::ParsedText> data;
  if (entry_data) {
    data = vault_json::ParsedText::parse(*entry_data);
    if (!data) return failure_result("invalid_data", bad_entry_data);
  }

  std::optional<Document> document;
  try {
    if constexpr (changes) {
      document.emplace(opened.edit());
    } else {
      document.emplace(opened.view());
    }
  } catch (const vault_data::DatabaseLoadError&) {
    if (rules.null_when_load_fails) return "null";
    throw;
  }

  try {
    std::string answer = work(*document, data ? data->root() : vault_json::Element());
    // The work of a changing call either changed the document or threw.
    if constexpr (changes) opened.save(*document);
    return answer;
  } catch (const vault_data::EncryptedDBError& error) {
    // Raised by the model before it changes anything, so nothing is written.
    return failure_result(error.type, error.message);
  }
}

// The entry that entry data describes: its name and exactly the three
// properties, each "" where the member is missing or not a string.
Entry entry_from_data(vault_json::Element data) {
  auto read = [&](std::string_view key) { return vault_data::Plaintext(vault_json::string_member(data, key)); };
  return Entry(read("entry_name"),
               {{"notes", read("notes")}, {"password", read("password")}, {"username", read("username")}});
}

}  // namespace

std::string fetch_entries(const CallContext& context, std::string_view name,
                          std::string_view passphrase) {
  return run<vault_data::DocumentView>(context, name, passphrase, listing, std::nullopt,
                                       [](const vault_data::DocumentView& document, auto) {
    vault_json::Value::Array names;
    for (std::string& entry_name : document.entry_names()) names.emplace_back(std::move(entry_name));
    return success_result(std::move(names));
  });
}

std::string fetch_entry(const CallContext& context, std::string_view name,
                        std::string_view passphrase, std::string_view entry_name) {
  return run<vault_data::DocumentView>(context, name, passphrase, reading, std::nullopt,
                                       [&](const vault_data::DocumentView& document, auto) {
    return entry_result(document.get_entry(entry_name));
  });
}

std::string create_entry(const CallContext& context, std::string_view name,
                         std::string_view passphrase, std::string_view entry_data) {
  return run<vault_data::DocumentEdit>(context, name, passphrase, changing, entry_data,
             [&](vault_data::DocumentEdit& document, vault_json::Element data) {
               document.add_entry(entry_from_data(data), *context.clock);
               const auto echoed = vault_json::member(data, "entry_name");
               return success_result(echoed ? vault_json::to_value(*echoed) : vault_json::Value());
             });
}

std::string edit_entry(const CallContext& context, std::string_view name,
                       std::string_view passphrase, std::string_view entry_data) {
  return run<vault_data::DocumentEdit>(context, name, passphrase, changing, entry_data,
             [&](vault_data::DocumentEdit& document, vault_json::Element data) {
               Entry entry = entry_from_data(data);
               document.update_entry(entry, *context.clock);
               return entry_result(entry);
             });
}

}  // namespace vault_calls
