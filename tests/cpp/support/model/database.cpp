/*
 * Holds a database document as owned copies and takes it to and from its text and its sealed file.
 * The add, update and remove calls check the name first, then append a log record made with the
 * last record's id and the log's newest time, and only then alter entries and set edited. Reading
 * goes from text through a parsed tree and reused views to owned copies; writing hands the
 * document to write_database, for a text buffer and a sealed file alike. loaded_at and saved_at
 * stay out of the text and serve has_unsaved_changes.
 */
#include "support/model/database.hpp"

#include <algorithm>
#include <optional>

#include "data/errors.hpp"
#include "data/record_view.hpp"

namespace vault_data {

namespace {

// Looks at every record instead of trusting the last to be the newest: times 5, 9, 7 give 9. An
// empty log gives no value rather than 0, which could be a real time.
std::optional<Timestamp> newest_time(const std::vector<LogRecord>& log) {
  std::optional<Timestamp> newest;
  for (const LogRecord& record : log) newest = std::max(newest.value_or(record.t), record.t);
  return newest;
}

}  // namespace

Database::Database(const Clock& clock) : loaded_at(clock_now(clock)) {}

void Database::add_entry(Entry entry, const Clock& clock) {
  if (entries.count(entry.name) != 0) throw EntryAlreadyExists(entry.name, name);
  // The record reads the clock first, so edited below is never earlier than its t.
  log.push_back(make_log_record(last_log_id(), LogAction::ADD, entry.name, entry, clock, newest_time(log)));
  // The key is copied before entry is moved, since it could not be relied on in entry afterwards.
  Plaintext key = entry.name;
  entries.emplace(std::move(key), std::move(entry));
  edited = std::max(clock_now(clock), log.back().t);
}

void Database::update_entry(Entry entry, const Clock& clock) {
  const auto stored = entries.find(entry.name);
  if (stored == entries.end()) throw EntryDoesNotExist(entry.name, name);
  // Has to come before the move below, which leaves entry unfit to be logged.
  log.push_back(make_log_record(last_log_id(), LogAction::UPDATE, entry.name, entry, clock, newest_time(log)));
  // Replaced whole: properties the old entry had and this one lacks are gone.
  stored->second = std::move(entry);
  edited = std::max(clock_now(clock), log.back().t);
}

void Database::remove_entry(std::string_view entry_name, const Clock& clock) {
  const auto stored = entries.find(entry_name);
  if (stored == entries.end()) throw EntryDoesNotExist(entry_name, name);
  // Logs the last content while stored still points at it; the erase below ends that.
  log.push_back(
      make_log_record(last_log_id(), LogAction::REMOVE, entry_name, stored->second, clock, newest_time(log)));
  entries.erase(stored);
  edited = std::max(clock_now(clock), log.back().t);
}

Entry Database::get_entry(std::string_view entry_name) const {
  const auto stored = entries.find(entry_name);
  if (stored == entries.end()) throw EntryDoesNotExist(entry_name, name);
  return stored->second;
}

std::vector<std::string> Database::entry_names() const {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& entry : entries) names.emplace_back(entry.first);
  return names;
}

std::vector<std::string> Database::entry_names_with_prefix(std::string_view prefix) const {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    // A name shorter than the prefix compares unequal, so it never matches.
    if (entry.first.compare(0, prefix.size(), prefix) == 0) names.emplace_back(entry.first);
  }
  return names;
}

std::string Database::last_log_id() const { return log.empty() ? std::string() : log.back().id; }

// The functions in entry_edits.cpp stamp only the entry they change, so the database's own edited
// could miss a later change.
Timestamp Database::latest_edit() const {
  Timestamp latest = edited;
  for (const auto& entry : entries) latest = std::max(latest, entry.second.edited);
  return latest;
}

// A document loaded at 100 and last edited at 90 has no changes, though its saved_at is still 0; a
// touch at 110 gives it one, and a save at 120 settles it. Both comparisons are strict, so an edit
// stamped with the very time of the load or save does not count.
bool Database::has_unsaved_changes() const {
  const Timestamp latest = latest_edit();
  return latest > loaded_at && latest > saved_at;
}

void Database::touch(const Clock& clock) { edited = clock_now(clock); }


namespace {

// Fixed bytes around the strings of each part, timestamps at their longest.
constexpr std::size_t timestamp_size = 22;
constexpr std::size_t record_overhead = 100 + timestamp_size;
constexpr std::size_t database_overhead = 60 + timestamp_size;
constexpr std::size_t member_overhead = 6;

}  // namespace

std::size_t plain_text_size(const Database& database) {
  // A database with a 4-byte name and neither entries nor records comes to 82 + 4 = 86.
  std::size_t size = database_overhead + database.name.size();
  for (const auto& [key, entry] : database.entries) {
    size += member_overhead + key.size() + plain_text_size(entry);
  }
  for (const LogRecord& record : database.log) {
    size += record_overhead + record.entry_name.size() + record.id.size() +
            record.parent_id.size() + plain_text_size(record.entry);
  }
  return size;
}

vault_storage::SecretString database_to_text(const Database& database) {
  vault_storage::SecretString text;
  text.reserve(plain_text_size(database));
  write_database(database, text);
  return text;
}

Database database_from_json(vault_json::Element root, const Clock& clock) {
  Database database(clock);
  if (const auto entries = vault_json::member(root, "entries")) {
    // Each entry is kept under its member key, whatever its own "name" says;
    // the last of duplicate keys wins.
    EntryView view;  // one for all, so that its memory is reused
    vault_json::for_each_member(*entries, [&](std::string_view key, vault_json::Element entry) {
      read_entry(entry, view);
      // Copied out before the next entry overwrites view.
      database.entries.insert_or_assign(Plaintext(key), owned_entry(view));
    });
  }
  database.name = std::string(vault_json::string_member(root, "name"));
  database.edited = timestamp_from_text(vault_json::string_member(root, "edited"));
  if (const auto log = vault_json::member(root, "log")) {
    LogRecordView view;
    for (const vault_json::Element record : vault_json::elements(*log)) {
      read_log_record(record, view);
      database.log.push_back(owned_log_record(view));
    }
  }
  return database;
}

Database database_from_text(std::string_view text, const Clock& clock) {
  // parsed has to outlive the call below, which reads from its tree; the database returned holds
  // copies.
  const std::optional<vault_json::ParsedText> parsed = vault_json::ParsedText::parse(text);
  if (!parsed) throw DatabaseLoadError();
  return database_from_json(parsed->root(), clock);
}

void save(Database& database, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock) {
  file.seal_and_write([&](vault_storage::SealingWriter& text) { write_database(database, text); },
                      key);
  // Only once the write has returned: a failed save leaves saved_at as it was.
  database.saved_at = clock_now(clock);
}

void save(Database& database, const vault_storage::SealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock) {
  vault_storage::LockedSealedFile locked = file.lock_for_change();
  save(database, locked, key, clock);
}

Database load(const vault_storage::SealedFile& file, const vault_storage::DerivedKey& key,
              const Clock& clock) {
  const vault_storage::SecretString plaintext = file.read_and_open(key);
  // An empty plaintext is not a JSON text, so the parse reports it without a check here.
  return database_from_text(plaintext.view(), clock);
}

}  // namespace vault_data
