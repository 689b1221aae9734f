#include "calls/windows_name_rule.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/storage_location.hpp"

namespace {

using vault_calls::code_page_fault;
using vault_calls::NarrowCodePage;
using vault_calls::windows_name_fault;

struct Case {
  std::string name;
  std::string fault;  // empty: the name denotes a file of its own
};

const std::string control = "name holds a control character";
const std::string reserved = "name holds a character that Windows file names cannot hold";
const std::string trailing = "name has a component that ends in a dot or a space";
const std::string device = "name has a component that is a Windows device name";

const std::vector<Case>& cases() {
  static const std::vector<Case> table{
      // Names Windows reads as they are.
      {"", ""},
      {"personal", ""},
      {"/personal", ""},
      {"\\team\\shared.db", ""},
      {"/.hidden", ""},
      {"/ leading space", ""},
      {"/a.b.c", ""},
      {"/x/", ""},
      {"/a//b", ""},
      {"/NULL", ""},
      {"/CONSOLE", ""},
      {"/COM10", ""},
      {"/LPT", ""},
      {"/xNUL", ""},
      {"/COM\xC2\xB4", ""},                 // an acute accent, no superscript
      {"NUL", ""},                          // "zuvuroridurNUL": no device
      {"com1.txt", ""},                     // glued to the product directory too
      {"/caf\xC3\xA9", ""},
      {"/\xE8\xA1\xA8", ""},
      // Dots and spaces Windows drops at the end of a component.
      {".", trailing},
      {"..", trailing},                     // would be the product directory itself
      {"../x", trailing},
      {"x.", trailing},
      {"x ", trailing},
      {"/personal.", trailing},
      {"/personal ", trailing},
      {"/personal. .", trailing},
      {"/./x", ""},                         // "." means the same everywhere
      {"/x/.", ""},
      {"/dir./file", trailing},
      {"\\dir \\file", trailing},
      {"/...", trailing},
      // Devices, with or without extension, in any case.
      {"/NUL", device},
      {"/nul", device},
      {"/Con", device},
      {"/PRN", device},
      {"/aux", device},
      {"/NUL.txt", device},
      {"/nul.tar.gz", device},
      {"/NUL .txt", device},
      {"/COM1", device},
      {"/com9.db", device},
      {"/COM0", device},
      {"/LPT1", device},
      {"/lpt9", device},
      {"/COM\xB9", device},                 // COM¹ in the Western code page
      {"/LPT\xC2\xB3", device},             // LPT³ in UTF-8
      {"/conin$", device},
      {"/CONOUT$.x", device},
      {"\\dir\\NUL\\file", device},
      {"/dir/aux", device},
      // Streams, drives and wildcards.
      {"/file:stream", reserved},
      {"/file::$DATA", reserved},
      {"C:x", reserved},
      {"/a<b", reserved},
      {"/a>b", reserved},
      {"/a\"b", reserved},
      {"/a|b", reserved},
      {"/a?b", reserved},
      {"/a*b", reserved},
      // Control characters, DEL among them.
      {std::string("/a\0b", 4), control},
      {"/a\x01" "b", control},
      {"/a\tb", control},
      {"/a\x1F" "b", control},
      {"/a\x7F" "b", control},
  };
  return table;
}

TEST(WindowsNameRule, RefusesNamesWindowsWouldReadAsAnotherFile) {
  for (const Case& c : cases()) {
    EXPECT_EQ(std::string(windows_name_fault(c.name)), c.fault) << "name: " << c.name;
  }
}

// The refusal is Windows' alone: elsewhere such a name is a file of its own.
TEST(WindowsNameRule, AppliesToStoragePathsOnWindowsOnly) {
#ifdef _WIN32
  constexpr bool refusing = true;
#else
  constexpr bool refusing = false;
#endif
  const vault_calls::StorageLocation location("base");
  for (const Case& c : cases()) {
    if (c.name.find('\0') != std::string::npos) continue;  // refused everywhere
    if (refusing && !c.fault.empty()) {
      EXPECT_THROW(location.path_of(c.name), vault_calls::InvalidName) << "name: " << c.name;
    } else {
      EXPECT_NO_THROW(location.path_of(c.name)) << "name: " << c.name;
    }
  }
}

// A model of a double-byte code page laid out as 932 is: ASCII, single-byte
// half-width katakana (0xA1-0xDF), and pairs whose first byte is 0x81-0x9F or
// 0xE0-0xFC and whose second is 0x40-0x7E or 0x80-0xFC. A first byte without
// a second one reads as the default character U+30FB (itself the pair
// 0x81 0x45) and takes the byte after it along, as Wine's reading took a
// separator.
bool leads(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool trails(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }
constexpr char16_t first_pair = 0x4000, default_character = 0x30FB;

NarrowCodePage double_byte_page() {
  NarrowCodePage page;
  page.read = [](std::string_view bytes) {
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (!leads(byte)) {
        text += static_cast<char16_t>(byte >= 0xA1 && byte <= 0xDF ? 0xFF61 + (byte - 0xA1) : byte);
        continue;
      }
      const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
      text += trails(next) ? static_cast<char16_t>(first_pair + ((byte << 8) | next) - 0x8140) : default_character;
      ++i;
    }
    return text;
  };
  page.write = [](std::u16string_view text) -> std::optional<std::string> {
    std::string bytes;
    for (const char16_t c : text) {
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF && !leads(static_cast<unsigned char>(c)) && !(c >= 0xA1 && c <= 0xDF))) {
        bytes += static_cast<char>(c);
      } else if (c >= 0xFF61 && c <= 0xFF61 + (0xDF - 0xA1)) {
        bytes += static_cast<char>(0xA1 + (c - 0xFF61));
      } else if (c == default_character) {
        bytes += "\x81\x45";
      } else if (c >= first_pair && c <= first_pair + (0xFCFC - 0x8140)) {
        const unsigned pair = c - first_pair + 0x8140;
        bytes += static_cast<char>(pair >> 8);
        bytes += static_cast<char>(pair & 0xFF);
      } else {
        return std::nullopt;  // no bytes of its own
      }
    }
    return bytes;
  };
  return page;
}

// A single-byte page in which every byte is a character of its own, as in 1252.
NarrowCodePage western_page() {
  return {[](std::string_view bytes) {
            std::u16string text;
            for (const char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
            return text;
          },
          [](std::u16string_view text) -> std::optional<std::string> {
            std::string bytes;
            for (const char16_t c : text) {
              if (c > 0xFF) return std::nullopt;
              bytes += static_cast<char>(c);
            }
            return bytes;
          }};
}

TEST(WindowsNameRule, RefusesNamesThatDoNotComeBackFromTheCodePage) {
  const std::string lost = "name does not keep its bytes in the ANSI code page";
  const NarrowCodePage double_byte = double_byte_page();
  const NarrowCodePage western = western_page();
  const struct {
    std::string name;
    const NarrowCodePage& page;
    std::string fault;
  } table[] = {
      {"/personal\\team", double_byte, ""},
      {"/caf\xC3\xA9", double_byte, ""},           // "é" in UTF-8: two half-width katakana
      {"/\x83\x5C", double_byte, ""},              // a pair whose second byte is "\"
      {"/\xC3\x81", double_byte, lost},            // "Á" in UTF-8: a first byte at the end
      {"/\xC3\x83", double_byte, lost},            // "Ã": reads as "Á" does
      {"/\xE3\x83\x81/x", double_byte, lost},      // "チ" in UTF-8: its last byte takes the "/"
      {"/\x81", double_byte, lost},
      {"/\xC3\x81", western, ""},                  // every byte a character of its own
      {"/\xE3\x83\x81/x", western, ""},
      {"/\xFF", {western.read, [](std::u16string_view) -> std::optional<std::string> { return std::nullopt; }},
       lost},                                      // a character with no bytes of its own
  };
  for (const auto& c : table) {
    EXPECT_EQ(std::string(code_page_fault(c.name, c.page)), c.fault) << "name: " << c.name;
  }
  // The two names that read alike under the double-byte page do read alike.
  EXPECT_EQ(double_byte.read("/\xC3\x81"), double_byte.read("/\xC3\x83"));
}

}  // namespace
