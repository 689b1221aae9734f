/*
 * Checks that FileError keeps the operation and errno it is built from, and that a handler for
 * std::system_error catches it.
 */
#include "storage/file_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using vault_storage::FileError;

TEST(FileError, NamesOperationPathAndSystemError) {
  const FileError error("rename", ENOSPC, "dir/file.tpdb");
  EXPECT_EQ(error.operation(), "rename");
  EXPECT_EQ(error.code(), std::errc::no_space_on_device);
  // The system's wording differs between platforms, so it is looked up here.
  EXPECT_EQ(std::string(error.what()),
            "rename 'dir/file.tpdb': " + std::generic_category().message(ENOSPC));
}

TEST(FileError, IsASystemError) {
  try {
    throw FileError("open", ENOENT, "missing");
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
  }
}

}  // namespace
