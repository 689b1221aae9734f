// The closed list of script-facing codes against the two other places that
// list them for script authors: the ErrorCode type and the Errors table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "calls/script_error.hpp"
#include "support/files.hpp"

namespace {

using vault_calls::error_codes;
using vault_calls::is_file_system_code;

const std::string source_dir = BRIDGE_SOURCE_DIR;

std::set<std::string> listed_codes() {
  std::set<std::string> codes;
  for (const auto& row : error_codes) codes.emplace(row.code);
  return codes;
}

// The text from the first match of start up to the first end after it.
std::string section(const std::string& text, const std::string& start, const std::string& end) {
  const auto from = text.find(start);
  if (from == std::string::npos) return {};
  const auto to = text.find(end, from + start.size());
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
       ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

TEST(ErrorCodes, EachCodeIsListedOnceAndIsNoFileSystemCode) {
  EXPECT_EQ(listed_codes().size(), error_codes.size());
  for (const auto& row : error_codes) {
    EXPECT_FALSE(is_file_system_code(row.code)) << row.code;
    EXPECT_FALSE(row.meaning.empty()) << row.code;
  }
}

TEST(ErrorCodes, TheTypeDeclarationsListTheSameCodesAndTheFileSystemFamily) {
  const std::string declarations = test_support::read_file(source_dir + "/lib/index.d.ts");
  const std::string union_type = section(declarations, "type ErrorCode =", ";");
  ASSERT_FALSE(union_type.empty());
  EXPECT_EQ(matches(union_type, std::regex("'([^']+)'")), listed_codes());
  EXPECT_THAT(union_type, testing::HasSubstr("| FileSystemErrorCode"));
  EXPECT_THAT(declarations,
              testing::HasSubstr("type FileSystemErrorCode = `E${Uppercase<string>}`;"));
  // The non-blocking module's type and the vault's are the same one.
  for (const char* entry_point : {"/lib/async.d.ts", "/lib/vault.d.ts"}) {
    EXPECT_THAT(test_support::read_file(source_dir + entry_point),
                testing::HasSubstr("type ErrorCode = bridge.ErrorCode;"))
        << entry_point;
  }
}

TEST(ErrorCodes, TheErrorsTableOfTheDocumentationListsTheSameCodes) {
  const std::string api = test_support::read_file(source_dir + "/docs/api.md");
  const std::string table = section(api, "| `code` | when |", "\n\n");
  ASSERT_FALSE(table.empty());
  std::set<std::string> documented;
  std::set<std::string> family;
  // Only the first cell of each row names codes.
  for (const std::string& cell : matches(table, std::regex("\n\\| ([^|]+) \\|"))) {
    for (const std::string& code : matches(cell, std::regex("`([^`]+)`"))) {
      (is_file_system_code(code) ? family : documented).insert(code);
    }
  }
  documented.erase("code");  // the heading
  EXPECT_EQ(documented, listed_codes());
  EXPECT_THAT(family, testing::Contains("ENOENT"));
}

}  // namespace
