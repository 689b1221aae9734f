#pragma once
// Property edits of one entry, for tests: the calls replace entries whole.

#include <string>
#include <string_view>
#include <vector>

#include "data/model.hpp"

namespace vault_data {

// Throws EntryAlreadyHasProperty; sets edited. Without a value, the value is "".
void add_property(Entry& entry, std::string_view property, std::string_view value,
                  const Clock& clock);
inline void add_property(Entry& entry, std::string_view property, const Clock& clock) {
  add_property(entry, property, std::string_view(), clock);
}
// Inserts or overwrites; sets edited.
void set_property(Entry& entry, std::string_view property, std::string_view value,
                  const Clock& clock);
// Throws PropertyDoesNotExist.
Plaintext get_property(const Entry& entry, std::string_view property);
// Throws PropertyDoesNotExist; sets edited.
void remove_property(Entry& entry, std::string_view property, const Clock& clock);
std::vector<std::string> property_names(const Entry& entry);
void touch(Entry& entry, const Clock& clock);

}  // namespace vault_data
