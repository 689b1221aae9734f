#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <type_traits>

namespace vault_json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Beyond this magnitude not every whole number is a double, and beyond 2^64 a
// whole number written out in digits is one that readers refuse.
constexpr double largest_plain_integer = 9007199254740992.0;  // 2^53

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

std::string_view format_number(double number, NumberBuffer& buffer) {
  if (!std::isfinite(number)) return "null";
  char* const end = buffer + sizeof buffer;
  std::to_chars_result result{};
  if (number == std::trunc(number) && std::fabs(number) <= largest_plain_integer) {
    // Negative zero is written as 0.
    result = std::to_chars(buffer, end, number == 0 ? 0.0 : number, std::chars_format::fixed);
  } else if (number == std::trunc(number)) {
    // The shortest digits that read back to the same double, with an exponent.
    result = std::to_chars(buffer, end, number, std::chars_format::scientific);
  } else {
    // The shortest text that reads back to the same double.
    result = std::to_chars(buffer, end, number);
  }
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

namespace detail {

std::string_view escape_at(std::string_view text, std::size_t index, char (&scratch)[8],
                           std::size_t& consumed) {
  consumed = 1;
  const auto byte = static_cast<unsigned char>(text[index]);
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  if (byte < 0x20) {
    std::memcpy(scratch, "\\u00", 4);
    scratch[4] = hex_digits[byte >> 4];
    scratch[5] = hex_digits[byte & 0x0f];
    return {scratch, 6};
  }
  // 0xe2: U+2028 and U+2029 are escaped; every other character stays raw.
  if (index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[index + 2]);
    if (last == 0xa8 || last == 0xa9) {
      consumed = 3;
      return last == 0xa8 ? "\\u2028" : "\\u2029";
    }
  }
  return {};
}

}  // namespace detail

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
