#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

namespace vault_json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// The escape for a byte that cannot stand as it is, or nullptr.
const char* short_escape(unsigned char byte) {
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}

// U+2028 and U+2029 end lines in script source, so they never appear raw.
bool is_line_separator_at(std::string_view text, std::size_t index) {
  return index + 2 < text.size() && static_cast<unsigned char>(text[index]) == 0xe2 &&
         static_cast<unsigned char>(text[index + 1]) == 0x80 &&
         (static_cast<unsigned char>(text[index + 2]) == 0xa8 ||
          static_cast<unsigned char>(text[index + 2]) == 0xa9);
}

void write_number(double number, std::string& out) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  // Room for the longest fixed form of a double (about 310 digits) and more.
  char buffer[400];
  std::to_chars_result result{};
  if (number == std::trunc(number)) {
    // Integral values as integers, without exponent: 1e20 is written in full.
    // Negative zero is written as 0.
    result = std::to_chars(buffer, buffer + sizeof buffer, number == 0 ? 0.0 : number,
                           std::chars_format::fixed);
  } else {
    // The shortest text that reads back to the same double.
    result = std::to_chars(buffer, buffer + sizeof buffer, number);
  }
  out.append(buffer, result.ptr);
}

void write_array(const Value::Array& elements, std::string& out) {
  out += '[';
  bool first = true;
  for (const Value& element : elements) {
    if (!first) out += ", ";
    first = false;
    write(element, out);
  }
  out += ']';
}

void write_object(const Value::Object& members, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : members) {
    if (!first) out += ", ";
    first = false;
    write_string(key, out);
    out += ": ";
    write(value, out);
  }
  out += '}';
}

}  // namespace

void write_string(std::string_view text, std::string& out) {
  out += '"';
  for (std::size_t index = 0; index < text.size(); ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if (const char* escape = short_escape(byte)) {
      out += escape;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex_digits[byte >> 4];
      out += hex_digits[byte & 0x0f];
    } else if (is_line_separator_at(text, index)) {
      out += static_cast<unsigned char>(text[index + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      index += 2;
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
}

void write(const Value& value, std::string& out) {
  std::visit(
      [&out](const auto& content) {
        using Content = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<Content, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<Content, bool>) {
          out += content ? "true" : "false";
        } else if constexpr (std::is_same_v<Content, double>) {
          write_number(content, out);
        } else if constexpr (std::is_same_v<Content, std::string>) {
          write_string(content, out);
        } else if constexpr (std::is_same_v<Content, Value::Array>) {
          write_array(content, out);
        } else {
          write_object(content, out);
        }
      },
      value.content());
}

std::string to_text(const Value& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace vault_json
