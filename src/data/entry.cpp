/*
 * Reads and changes the properties of one entry, taking the edited time from the clock the caller
 * passes. The calls that can refuse look the property up and throw before they touch anything, so
 * a refused call leaves both the map and edited as they were. Nothing here appends a log record.
 */
#include "data/errors.hpp"
#include "data/model.hpp"

namespace vault_data {

void Entry::add_property(std::string_view property, std::string_view value, const Clock& clock) {
  // Checked first because emplace on a key already present would quietly keep the old value.
  if (properties.count(property) != 0) {
    throw EntryAlreadyHasProperty(property, name);
  }
  properties.emplace(property, value);
  edited = clock_now(clock);
}

void Entry::set_property(std::string_view property, std::string_view value, const Clock& clock) {
  const auto found = properties.find(property);
  if (found == properties.end()) {
    properties.emplace(property, value);
  } else {
    found->second = value;
  }
  edited = clock_now(clock);
}

Plaintext Entry::get_property(std::string_view property) const {
  const auto found = properties.find(property);
  if (found == properties.end()) throw PropertyDoesNotExist(property, name);
  return found->second;
}

void Entry::remove_property(std::string_view property, const Clock& clock) {
  const auto found = properties.find(property);
  if (found == properties.end()) throw PropertyDoesNotExist(property, name);
  properties.erase(found);
  edited = clock_now(clock);
}

// The names come in the map's byte order, so "B" stands before "a".
std::vector<std::string> Entry::property_names() const {
  std::vector<std::string> names;
  names.reserve(properties.size());
  for (const auto& property : properties) names.emplace_back(property.first);
  return names;
}

void Entry::touch(const Clock& clock) { edited = clock_now(clock); }

}  // namespace vault_data
