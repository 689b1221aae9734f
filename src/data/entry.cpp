#include "data/errors.hpp"
#include "data/model.hpp"
#include "storage/secret.hpp"

namespace vault_data {

Entry::~Entry() {
  vault_storage::wipe(name);
  for (auto& property : properties) vault_storage::wipe(property.second);
}

void Entry::add_property(const std::string& property, const std::string& value,
                         const Clock& clock) {
  if (properties.count(property) != 0) throw EntryAlreadyHasProperty(property, name);
  properties.emplace(property, value);
  edited = clock_now(clock);
}

void Entry::set_property(const std::string& property, const std::string& value,
                         const Clock& clock) {
  properties.insert_or_assign(property, value);
  edited = clock_now(clock);
}

std::string Entry::get_property(const std::string& property) const {
  const auto found = properties.find(property);
  if (found == properties.end()) throw PropertyDoesNotExist(property, name);
  return found->second;
}

void Entry::remove_property(const std::string& property, const Clock& clock) {
  const auto found = properties.find(property);
  if (found == properties.end()) throw PropertyDoesNotExist(property, name);
  properties.erase(found);
  edited = clock_now(clock);
}

std::vector<std::string> Entry::property_names() const {
  std::vector<std::string> names;
  names.reserve(properties.size());
  for (const auto& property : properties) names.push_back(property.first);
  return names;
}

void Entry::touch(const Clock& clock) { edited = clock_now(clock); }

}  // namespace vault_data
