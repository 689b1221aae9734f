/*
 * Checks a name against the rules of Windows file names and, separately, against an ANSI code
 * page. Both checks answer an empty view for a name that passes, or else a fixed text for the
 * first fault found. The name rule looks at the characters of the whole name first, then at its
 * components from left to right.
 */
#include "calls/windows_name_rule.hpp"

#include <algorithm>

namespace vault_calls {
namespace {

constexpr std::string_view separators = "/\\";
constexpr std::string_view wildcards_and_streams = "<>:\"|?*";

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only text is folded, so upper must already be in capitals.
bool equals_ignoring_case(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_upper(text[i]) != upper[i]) return false;
  }
  return true;
}

// COM and LPT take a digit or a superscript one to three: a single byte in
// the Western ANSI code page, two in UTF-8.
bool is_port_number(std::string_view suffix) {
  if (suffix.size() == 1 && suffix[0] >= '0' && suffix[0] <= '9') return true;
  for (std::string_view superscript : {"\xB9", "\xB2", "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
    if (suffix == superscript) return true;
  }
  return false;
}

// Windows compares the part before the first dot, trailing spaces dropped.
bool is_device_name(std::string_view component) {
  // Without a dot the whole component is the stem. "con .txt" gives "con " and then "con", which
  // matches.
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_ignoring_case(stem, device)) return true;
  }
  // A bare "COM" is no device, as it has no port. "com1.log" is one, while "COM10" is not, because
  // its suffix "10" is no single digit.
  if (stem.size() < 4) return false;
  const std::string_view prefix = stem.substr(0, 3);
  return (equals_ignoring_case(prefix, "COM") || equals_ignoring_case(prefix, "LPT")) &&
         is_port_number(stem.substr(3));
}

bool ends_in_dot_or_space(std::string_view component) {
  return !component.empty() && (component.back() == '.' || component.back() == ' ');
}

// "." and ".." mean the same directories everywhere; only glued to the
// product directory's name do they become trailing dots.
bool is_dot_directory(std::string_view component) { return component == "." || component == ".."; }

}  // namespace

std::string_view windows_name_fault(std::string_view name) {
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "name holds a control character";
    if (wildcards_and_streams.find(c) != std::string_view::npos) {
      return "name holds a character that Windows file names cannot hold";
    }
  }
  // The first component only continues the directory's name, so ".." is refused there as trailing
  // dots and "con" is let through. After a separator it is the reverse: "a/.." passes and "a/con"
  // does not.
  bool glued_to_product_directory = true;
  for (std::size_t start = 0;;) {
    const std::size_t end = name.find_first_of(separators, start);
    const std::string_view component = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (ends_in_dot_or_space(component) && (glued_to_product_directory || !is_dot_directory(component))) {
      return "name has a component that ends in a dot or a space";
    }
    if (!glued_to_product_directory && is_device_name(component)) {
      return "name has a component that is a Windows device name";
    }
    // An empty component, as in "a//b" or after a last separator, passes both checks above.
    if (end == std::string_view::npos) return {};
    start = end + 1;
    glued_to_product_directory = false;
  }
}

std::string_view code_page_fault(std::string_view name, const NarrowCodePage& page) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return {};
  // Reads the bytes as the page's text and writes them back; a failed write or any changed byte is
  // a fault.
  const std::optional<std::string> written = page.write(page.read(name));
  if (written && *written == name) return {};
  return "name does not keep its bytes in the ANSI code page";
}

}  // namespace vault_calls
