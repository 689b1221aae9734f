#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/core/storage_location.hpp"
#include "storage/file_error.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace {

using vault_bridge::InvalidName;
using vault_bridge::StorageLocation;

vault_bridge::EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* key) -> const char* {
    auto found = values.find(key);
    return found == values.end() ? nullptr : found->second.c_str();
  };
}

TEST(UserDataRoot, PrefersAnAbsoluteXdgDataHome) {
  EXPECT_EQ(vault_bridge::user_data_root(environment({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}})),
            "/data");
  for (const char* ignored : {"", "relative"}) {
    EXPECT_EQ(vault_bridge::user_data_root(environment({{"XDG_DATA_HOME", ignored}, {"HOME", "/home/u"}})),
              "/home/u/.local/share");
  }
}

TEST(UserDataRoot, FallsBackToThePasswordDatabase) {
  const std::string root = vault_bridge::user_data_root(environment({}));
  EXPECT_EQ(root.front(), '/');
  EXPECT_EQ(root.substr(root.size() - 13), "/.local/share");
}

TEST(StoragePath, TheNameFollowsTheBaseDirectly) {
  const StorageLocation location("/data/zuvuroridur");
  EXPECT_EQ(location.path_of(""), "/data/zuvuroridur");
  EXPECT_EQ(location.path_of("personal"), "/data/zuvuroridurpersonal");
  EXPECT_EQ(location.path_of("/personal"), "/data/zuvuroridur/personal");
  EXPECT_EQ(location.path_of("\\team\\shared"), "/data/zuvuroridur/team/shared");
  EXPECT_EQ(location.path_of("/..x/y.."), "/data/zuvuroridur/..x/y..");
  EXPECT_EQ(location.path_of(".."), "/data/zuvuroridur..");
}

TEST(StoragePath, RefusesNamesThatClimbOutOrHoldNul) {
  const StorageLocation location("/data/zuvuroridur");
  const std::vector<std::string> names = {"/..",    "\\..",  "/../x", "\\..\\x",
                                          "a/../b", "/a/..", std::string("a\0b", 3)};
  for (const std::string& name : names) {
    EXPECT_THROW(location.path_of(name), InvalidName) << name;
    EXPECT_THROW(location.exists(name), InvalidName) << name;
  }
}

TEST(StorageExists, FilesAndDirectoriesExistMissingOnesDoNot) {
  test_support::TempDir dir;
  const StorageLocation location((dir / "zuvuroridur").string());
  EXPECT_FALSE(location.exists(""));
  std::filesystem::create_directories(dir / "zuvuroridur" / "sub");
  test_support::write_file(dir / "zuvuroridur" / "sub" / "file", "x");
  EXPECT_TRUE(location.exists(""));
  EXPECT_TRUE(location.exists("/sub"));
  EXPECT_TRUE(location.exists("\\sub\\file"));
  EXPECT_FALSE(location.exists("/sub/missing"));
  EXPECT_FALSE(location.exists("/sub/file/below"));  // ENOTDIR is not-found too
}

}  // namespace
