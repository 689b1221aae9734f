/*
 * Edits the properties of one entry in memory and stamps the entry's edited from the clock after
 * each change. A call that throws over a missing or duplicate property does so before altering
 * anything, so edited stays too. Nothing here writes a log record or stamps the database;
 * Database::update_entry does both when given the edited entry.
 */
#include "support/model/entry_edits.hpp"

#include "data/errors.hpp"

namespace vault_data {

void add_property(Entry& entry, std::string_view property, std::string_view value, const Clock& clock) {
  if (entry.properties.count(property) != 0) {
    throw EntryAlreadyHasProperty(property, entry.name);
  }
  entry.properties.emplace(property, value);
  entry.edited = clock_now(clock);
}

// The new value is not compared with the old, so setting an equal one still moves edited.
void set_property(Entry& entry, std::string_view property, std::string_view value, const Clock& clock) {
  const auto found = entry.properties.find(property);
  if (found == entry.properties.end()) {
    entry.properties.emplace(property, value);
  } else {
    found->second = value;
  }
  entry.edited = clock_now(clock);
}

Plaintext get_property(const Entry& entry, std::string_view property) {
  const auto found = entry.properties.find(property);
  if (found == entry.properties.end()) throw PropertyDoesNotExist(property, entry.name);
  return found->second;
}

void remove_property(Entry& entry, std::string_view property, const Clock& clock) {
  const auto found = entry.properties.find(property);
  if (found == entry.properties.end()) throw PropertyDoesNotExist(property, entry.name);
  entry.properties.erase(found);
  entry.edited = clock_now(clock);
}

std::vector<std::string> property_names(const Entry& entry) {
  std::vector<std::string> names;
  names.reserve(entry.properties.size());
  for (const auto& property : entry.properties) names.emplace_back(property.first);
  return names;
}

void touch(Entry& entry, const Clock& clock) { entry.edited = clock_now(clock); }

}  // namespace vault_data
