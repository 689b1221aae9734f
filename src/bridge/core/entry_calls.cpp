/*
 * Lists, fetches, adds and changes the entries of a database file and answers in JSON text. A call
 * opens the file with open_database, goes on only if readable() holds, and builds the document
 * with parse(). The two changing calls alter that document in memory and then write it back
 * through OpenedDatabase::save. Failures that are caught become result texts; other exceptions go
 * to the caller.
 */
#include "bridge/core/entry_calls.hpp"

#include <optional>
#include <utility>

#include "bridge/core/call_result.hpp"
#include "data/document.hpp"
#include "data/errors.hpp"
#include "data/model.hpp"
#include "data/persistence.hpp"
#include "json/reader.hpp"

namespace vault_bridge {
namespace {

using vault_data::Database;
using vault_data::Entry;

constexpr const char* could_not_access = "Could not access database";
constexpr const char* bad_entry_data = "Could not save entry, bad entry data";

// A database file opened with a passphrase. Readable when its plaintext is a
// valid JSON text; a wrong passphrase gives the empty text, which is not.
struct OpenedDatabase {
  vault_storage::SealedFile file;
  vault_storage::OpenedFile opened;

  bool readable() const { return vault_json::is_valid(opened.plaintext.view()); }
  Database parse(const CallContext& context) const {
    return vault_data::database_from_text(opened.plaintext.view(), *context.clock);
  }
  // Reuses the key from the opening, so a save needs no second derivation. The key is dereferenced
  // unchecked, so callers must have seen readable() return true.
  void save(Database& database, const CallContext& context) const {
    vault_data::save(database, file, *opened.key, *context.clock);
  }
};

OpenedDatabase open_database(const CallContext& context, std::string_view name,
                             std::string_view passphrase) {
  vault_storage::SealedFile file = context.file_of(name);
  vault_storage::OpenedFile opened =
      vault_storage::open_with_passphrase(file, passphrase, context.derive);
  // The file is moved only now, after the opening has used it; save later writes through the same
  // object.
  return {std::move(file), std::move(opened)};
}

// The entry that entry data describes: its name and exactly the three
// properties, each "" where the member is missing or not a string.
Entry entry_from_data(vault_json::Element data) {
  // With {"entry_name": "mail", "password": 7} this gives the entry "mail" with notes, password
  // and username all "", because 7 is not a string. Other members of the data are dropped.
  auto read = [&](std::string_view key) { return std::string(vault_json::string_member(data, key)); };
  return Entry(read("entry_name"),
               {{"notes", read("notes")}, {"password", read("password")}, {"username", read("username")}});
}

std::string entry_error(const vault_data::EntryDoesNotExist& error) {
  return failure_result(error.type, error.message);
}

}  // namespace

std::string fetch_entries(const CallContext& context, std::string_view name,
                          std::string_view passphrase) {
  const OpenedDatabase database = open_database(context, name, passphrase);
  // The type is "invalid" here, while the other three calls report the same condition as
  // "db_error".
  if (!database.readable()) return failure_result("invalid", could_not_access);
  try {
    vault_json::Value::Array names;
    for (std::string& entry_name : database.parse(context).entry_names()) {
      names.emplace_back(std::move(entry_name));
    }
    return success_result(std::move(names));
  } catch (const vault_data::DatabaseLoadError&) {
    // Reached when the plaintext is valid JSON but does not load as a database; the answer is then
    // the bare text null, without a status.
    return "null";
  }
}

std::string fetch_entry(const CallContext& context, std::string_view name,
                        std::string_view passphrase, std::string_view entry_name) {
  const OpenedDatabase database = open_database(context, name, passphrase);
  if (!database.readable()) return failure_result("db_error", could_not_access);
  // A DatabaseLoadError is not caught in this function and goes to the caller, unlike in
  // fetch_entries.
  const Database document = database.parse(context);
  try {
    return success_result(vault_data::entry_to_json(document.get_entry(std::string(entry_name))));
  } catch (const vault_data::EntryDoesNotExist& error) {
    return entry_error(error);
  }
}

std::string create_entry(const CallContext& context, std::string_view name,
                         std::string_view passphrase, std::string_view entry_data) {
  const OpenedDatabase database = open_database(context, name, passphrase);
  if (!database.readable()) return failure_result("db_error", could_not_access);
  const auto data = vault_json::ParsedText::parse(entry_data);
  if (!data) return failure_result("invalid_data", bad_entry_data);

  Database document = database.parse(context);
  Entry entry = entry_from_data(data->root());
  try {
    // A name already taken throws here, before the save, so the file stays as it was. The entry is
    // moved away, which is why the answer below is taken from the entry data.
    document.add_entry(std::move(entry), *context.clock);
    database.save(document, context);
  } catch (const vault_data::EntryAlreadyExists& error) {
    return failure_result(error.type, error.message);
  }
  const auto echoed = vault_json::member(data->root(), "entry_name");
  // Echoes the member as it was sent, whatever its JSON type, or a default value when it is
  // missing.
  return success_result(echoed ? vault_json::to_value(*echoed) : vault_json::Value());
}

std::string edit_entry(const CallContext& context, std::string_view name,
                       std::string_view passphrase, std::string_view entry_data) {
  const OpenedDatabase database = open_database(context, name, passphrase);
  if (!database.readable()) return failure_result("db_error", could_not_access);
  // Loaded before the entry data is parsed, the reverse of create_entry: if both are bad, the load
  // error wins here and "invalid_data" wins there.
  Database document = database.parse(context);
  const auto data = vault_json::ParsedText::parse(entry_data);
  if (!data) return failure_result("invalid_data", bad_entry_data);

  try {
    Entry entry = entry_from_data(data->root());
    // The entry is passed without a move because it is still needed for the answer after the save.
    document.update_entry(entry, *context.clock);
    database.save(document, context);
    return success_result(vault_data::entry_to_json(entry));
  } catch (const vault_data::EntryDoesNotExist& error) {
    return entry_error(error);
  }
}

}  // namespace vault_bridge
