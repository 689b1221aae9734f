#pragma once
// The database errors: plain structures outside the standard exception family,
// thrown by value, each with a fixed code and a message from a fixed template.

#include <string>
#include <string_view>
#include <utility>

// Root of the database errors.
struct SimpleTemplateException {
  std::string message;
};

namespace vault_data {

// printf-style formatting into an 8192-byte buffer: longer messages are cut to
// at most 8191 bytes, never inside a UTF-8 sequence, and each argument enters
// only up to its first zero byte.
std::string format_message(const std::string& format, const std::string& first,
                           const std::string& second);

// Common base through which all five errors are caught, code and message
// alike; only the leaves construct it, so it is never thrown itself.
struct EncryptedDBError : SimpleTemplateException {
  std::string type;
  std::string message_template;

 protected:
  // message stays empty: the template is not formatted.
  EncryptedDBError(std::string error_type, std::string error_template)
      : type(std::move(error_type)), message_template(std::move(error_template)) {}
  // message is the template with first and second in place of its two %s.
  EncryptedDBError(std::string error_type, std::string error_template, const std::string& first,
                   const std::string& second)
      : EncryptedDBError(std::move(error_type), std::move(error_template)) {
    message = format_message(message_template, first, second);
  }
};

struct DatabaseLoadError : EncryptedDBError {
  DatabaseLoadError() : EncryptedDBError("database_load_error", "Could not load database.") {}
};

struct EntryAlreadyExists : EncryptedDBError {
  EntryAlreadyExists(std::string_view entry_name, std::string_view database_name)
      : EncryptedDBError("entry_already_exists",
                         "An entry with name \"%s\" already exists in database \"%s\".",
                         std::string(entry_name), std::string(database_name)) {}
};

struct EntryDoesNotExist : EncryptedDBError {
  EntryDoesNotExist(std::string_view entry_name, std::string_view database_name)
      : EncryptedDBError("entry_does_not_exist",
                         "Could not find an entry with name \"%s\" in database \"%s\".",
                         std::string(entry_name), std::string(database_name)) {}
};

struct EntryAlreadyHasProperty : EncryptedDBError {
  EntryAlreadyHasProperty(std::string_view property_name, std::string_view entry_name)
      : EncryptedDBError("entry_already_has_property",
                         "A property with name \"%s\" already exists in entity \"%s\".",
                         std::string(property_name), std::string(entry_name)) {}
};

struct PropertyDoesNotExist : EncryptedDBError {
  PropertyDoesNotExist(std::string_view property_name, std::string_view entry_name)
      : EncryptedDBError("property_does_not_exist",
                         "Could not find a property \"%s\" in entry \"%s\".",
                         std::string(property_name), std::string(entry_name)) {}
};

}  // namespace vault_data
