#pragma once
// The database errors: plain structures outside the standard exception family,
// thrown by value, each with a fixed code and a message from a fixed template.

#include <string>

// Root of the database errors.
struct SimpleTemplateException {
  std::string message;
};

namespace vault_data {

// Common base through which all five errors can be caught; never thrown itself.
struct EncryptedDBError : SimpleTemplateException {};

// printf-style formatting into an 8192-byte buffer: longer messages are cut to
// 8191 bytes, and each argument enters only up to its first zero byte.
std::string format_message(const std::string& format, const std::string& first,
                           const std::string& second);

struct DatabaseLoadError : EncryptedDBError {
  std::string type = "database_load_error";
  std::string message_template = "Could not load database.";
  DatabaseLoadError() = default;
};

struct EntryAlreadyExists : EncryptedDBError {
  std::string type = "entry_already_exists";
  std::string message_template = "An entry with name \"%s\" already exists in database \"%s\".";
  EntryAlreadyExists(std::string entry_name, std::string database_name);
};

struct EntryDoesNotExist : EncryptedDBError {
  std::string type = "entry_does_not_exist";
  std::string message_template = "Could not find an entry with name \"%s\" in database \"%s\".";
  EntryDoesNotExist(std::string entry_name, std::string database_name);
};

struct EntryAlreadyHasProperty : EncryptedDBError {
  std::string type = "entry_already_has_property";
  std::string message_template = "A property with name \"%s\" already exists in entity \"%s\".";
  EntryAlreadyHasProperty(std::string property_name, std::string entry_name);
};

struct PropertyDoesNotExist : EncryptedDBError {
  std::string type = "property_does_not_exist";
  std::string message_template = "Could not find a property \"%s\" in entry \"%s\".";
  PropertyDoesNotExist(std::string property_name, std::string entry_name);
};

}  // namespace vault_data
