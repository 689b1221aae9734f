#pragma once
// The compact text form: members in ascending byte order of their keys, ", "
// between members and elements, ": " after keys, no line breaks.

#include <string>
#include <string_view>

#include "json/value.hpp"

namespace vault_json {

// Appends the text of value to out.
void write(const Value& value, std::string& out);

// The text of value.
std::string to_text(const Value& value);

// Appends a quoted, escaped string.
void write_string(std::string_view text, std::string& out);

}  // namespace vault_json
