#include "data/errors.hpp"

#include <cstdio>
#include <utility>

namespace vault_data {

std::string format_message(const std::string& format, const std::string& first,
                           const std::string& second) {
  // The bounded form cuts long messages; the arguments are taken as C strings,
  // so each ends at its first zero byte.
  char buffer[8192];
  buffer[0] = '\0';
  std::snprintf(buffer, sizeof buffer, format.c_str(), first.c_str(), second.c_str());
  return std::string(buffer);
}

EntryAlreadyExists::EntryAlreadyExists(std::string entry_name, std::string database_name) {
  message = format_message(message_template, entry_name, database_name);
}

EntryDoesNotExist::EntryDoesNotExist(std::string entry_name, std::string database_name) {
  message = format_message(message_template, entry_name, database_name);
}

EntryAlreadyHasProperty::EntryAlreadyHasProperty(std::string property_name,
                                                 std::string entry_name) {
  message = format_message(message_template, property_name, entry_name);
}

PropertyDoesNotExist::PropertyDoesNotExist(std::string property_name, std::string entry_name) {
  message = format_message(message_template, property_name, entry_name);
}

}  // namespace vault_data
