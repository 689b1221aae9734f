/*
 * Applies entry changes to the in-memory database and answers queries on it. A change first checks
 * whether the name is present, then appends a log record whose parent is the last record's id, and
 * only then alters the entry map and moves the document's edit time. Because the record is made
 * first, a failure while making it leaves the entries as they were.
 */
#include <algorithm>

#include "data/errors.hpp"
#include "data/model.hpp"

namespace vault_data {

namespace {

// Scans the whole log, since the last record need not have the greatest t: 50 followed by 30 gives
// 50. An empty log gives nullopt.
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
  Plaintext key = entry.name;
  entries.emplace(std::move(key), std::move(entry));
  // A record's t can run ahead of the clock: with the clock at 1000 and the newest record at 5000,
  // t is 5010, and edited becomes 5010 too.
  edited = std::max(clock_now(clock), log.back().t);
}

void Database::update_entry(Entry entry, const Clock& clock) {
  const auto stored = entries.find(entry.name);
  if (stored == entries.end()) throw EntryDoesNotExist(entry.name, name);
  log.push_back(make_log_record(last_log_id(), LogAction::UPDATE, entry.name, entry, clock, newest_time(log)));
  // Replaced whole: properties the old entry had and this one lacks are gone.
  stored->second = std::move(entry);
  edited = std::max(clock_now(clock), log.back().t);
}

void Database::remove_entry(std::string_view entry_name, const Clock& clock) {
  const auto stored = entries.find(entry_name);
  if (stored == entries.end()) throw EntryDoesNotExist(entry_name, name);
  // Must come before the erase, because the record copies the content being removed through
  // stored.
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

// An entry may carry a later time than the document itself, so both are compared.
Timestamp Database::latest_edit() const {
  Timestamp latest = edited;
  for (const auto& entry : entries) latest = std::max(latest, entry.second.edited);
  return latest;
}

// With loaded_at 100 and saved_at 200, a latest edit of 150 is covered by the save, while 250
// counts as unsaved.
bool Database::has_unsaved_changes() const {
  const Timestamp latest = latest_edit();
  return latest > loaded_at && latest > saved_at;
}

void Database::touch(const Clock& clock) { edited = clock_now(clock); }

}  // namespace vault_data
