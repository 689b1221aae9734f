#include "calls/windows_name_rule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/storage_location.hpp"

namespace {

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

}  // namespace
