/*
 * Checks where databases are stored: which root is chosen from the environment, how a database
 * name is joined to the base path, and which names are refused. The root and path tests work on
 * strings and a made-up environment, while the last test asks for real files below the fixture's
 * temporary root and then replaces the context's file system to provoke a failure.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calls/storage_location.hpp"
#include "calls/calls_fixture.hpp"
#include "calls/database_calls.hpp"
#include "support/failing_file_system.hpp"
#include "storage/file_error.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::CallsTest;

using vault_calls::InvalidName;
using vault_calls::StorageLocation;

vault_calls::EnvironmentLookup environment(std::map<std::string, std::string> values) {
  // The closure owns the map, so the pointers it returns stay valid as long as the lookup itself
  // lives.
  return [values = std::move(values)](const char* key) -> const char* {
    auto found = values.find(key);
    // A null pointer means the variable is unset, which differs from one set to an empty string.
    return found == values.end() ? nullptr : found->second.c_str();
  };
}

TEST(UserDataRoot, PrefersAnAbsoluteXdgDataHome) {
  EXPECT_EQ(vault_calls::user_data_root(environment({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}})),
            "/data");
  for (const char* ignored : {"", "relative"}) {
    EXPECT_EQ(vault_calls::user_data_root(environment({{"XDG_DATA_HOME", ignored}, {"HOME", "/home/u"}})),
              "/home/u/.local/share");
  }
}

TEST(UserDataRoot, FallsBackToThePasswordDatabase) {
  // The home directory of the user running the tests is not known here, so only the start and the
  // end of the result are checked.
  const std::string root = vault_calls::user_data_root(environment({}));
  EXPECT_EQ(root.front(), '/');
  // "/.local/share" has 13 characters. A shorter root would make substr throw and so fail the test
  // as well.
  EXPECT_EQ(root.substr(root.size() - 13), "/.local/share");
}

TEST(StoragePath, TheNameFollowsTheBaseDirectly) {
  const StorageLocation location("/data/zuvuroridur");
  EXPECT_EQ(location.path_of(""), "/data/zuvuroridur");
  EXPECT_EQ(location.path_of("personal"), "/data/zuvuroridurpersonal");
  EXPECT_EQ(location.path_of("/personal"), "/data/zuvuroridur/personal");
  EXPECT_EQ(location.path_of("\\team\\shared"), "/data/zuvuroridur/team/shared");
#ifndef _WIN32  // Windows refuses a component that ends in a dot (windows_name_rule_test)
  // Two dots are refused only as a whole component. In the next line the name is glued to the
  // base, which makes the harmless component "zuvuroridur..".
  EXPECT_EQ(location.path_of("/..x/y.."), "/data/zuvuroridur/..x/y..");
  EXPECT_EQ(location.path_of(".."), "/data/zuvuroridur..");
#endif
}

TEST(StoragePath, RefusesNamesThatClimbOutOrHoldNul) {
  const StorageLocation location("/data/zuvuroridur");
  // The explicit length 3 keeps the NUL in the last name, as a plain literal would end at it and
  // give "a".
  const std::vector<std::string> names = {"/..",    "\\..",  "/../x", "\\..\\x",
                                          "a/../b", "/a/..", std::string("a\0b", 3)};
  for (const std::string& name : names) {
    EXPECT_THROW(location.path_of(name), InvalidName) << name;
  }
}

TEST_F(CallsTest, DatabaseExistsForFilesAndDirectoriesNotForMissingOnes) {
  const std::filesystem::path base = root / "zuvuroridur";
  // The base directory has not been created yet, and the empty name stands for that directory
  // itself.
  EXPECT_FALSE(vault_calls::database_exists(context, ""));
  std::filesystem::create_directories(base / "sub");
  test_support::write_file(base / "sub" / "file", "x");
  EXPECT_TRUE(vault_calls::database_exists(context, ""));
  EXPECT_TRUE(vault_calls::database_exists(context, "/sub"));
  EXPECT_TRUE(vault_calls::database_exists(context, "\\sub\\file"));
  EXPECT_FALSE(vault_calls::database_exists(context, "/sub/missing"));
  EXPECT_FALSE(vault_calls::database_exists(context, "/sub/file/below"));  // ENOTDIR is not-found too

  // Any other failure of the query is reported, through the context's file system.
  const test_support::FailingFileSystem failing("exists", EACCES);
  context.files = &failing;
  EXPECT_THROW(vault_calls::database_exists(context, "/sub"), vault_storage::FileError);
}

}  // namespace
