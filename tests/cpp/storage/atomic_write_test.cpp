/*
 * Checks that write_file_atomically creates a target or swaps its whole content, and leaves no
 * other name in the directory. Most tests run on the native file system. A parameterized suite
 * passes a FailingFileSystem instead, which makes one named step fail with a chosen errno, and
 * then checks both the reported FileError and what is left on disk. The fixture gives each test
 * its own temporary directory, so listings can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "storage/atomic_write.hpp"
#include "storage/native_file_system.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"
#include "support/platform.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_file;
using test_support::write_file;
using vault_storage::FileError;
using vault_storage::write_file_atomically;

// Despite the name this is whatever file system is native to the platform; tests without a Windows
// skip use it there too.
const vault_storage::FileSystem& posix = vault_storage::native_file_system();

// The mask also covers the set-id and sticky bits, so a comparison with 0600 or 0700 fails if one
// of those is set.
unsigned permissions_of(const fs::path& path) {
  return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

class AtomicWrite : public testing::Test {
 protected:
  test_support::TempDir dir;
};

TEST_F(AtomicWrite, CreatesAPrivateFile) {
  SKIP_ON_WINDOWS("file modes do not exist");
  const fs::path target = dir / "new.tpdb";
  write_file_atomically(target, "content", posix);
  EXPECT_EQ(read_file(target), "content");
  EXPECT_EQ(permissions_of(target), 0600u);
}

TEST_F(AtomicWrite, CreatesMissingPrivateDirectoriesParentsFirst) {
  SKIP_ON_WINDOWS("file modes do not exist");
  const fs::path target = dir / "a" / "b" / "c" / "file";
  write_file_atomically(target, "deep", posix);
  EXPECT_EQ(read_file(target), "deep");
  // Each new level is checked, not just the last, because a parent could be created with a wider
  // mode than its child.
  for (const fs::path& created : {dir / "a", dir / "a" / "b", dir / "a" / "b" / "c"}) {
    SCOPED_TRACE(created);
    EXPECT_EQ(permissions_of(created), 0700u);
  }
}

TEST_F(AtomicWrite, ReplacesTheWholeContentAndLeavesNothingElse) {
  const fs::path target = dir / "file";
  // The old content is much longer than the new, so a save that wrote over it without truncating
  // would leave a tail of o characters.
  write_file(target, std::string(5000, 'o'));
  write_file_atomically(target, "short", posix);
  EXPECT_EQ(read_file(target), "short");
  write_file_atomically(target, "", posix);
  EXPECT_EQ(read_file(target), "");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"file"});
}

TEST_F(AtomicWrite, WritesLargeContentByteForByte) {
  // The size is 17 bytes over 3 MiB, so the last piece is a partial one for any power-of-two
  // buffer above 1 byte. The pattern repeats every 251 bytes, a prime, so a buffer that is lost,
  // doubled or swapped shifts it and shows up.
  std::string content(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t index = 0; index < content.size(); ++index) {
    content[index] = static_cast<char>(index * 131 % 251);
  }
  const fs::path target = dir / "large";
  write_file_atomically(target, content, posix);
  EXPECT_EQ(read_file(target), content);
}

struct InjectedFailure {
  // The same string selects the step to break and is the operation name expected in the error.
  const char* step;
  int errno_value;
  bool target_replaced;  // only a failure after the rename leaves the new content
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InjectedFailure.
void PrintTo(const InjectedFailure& failure, std::ostream* out) {
  *out << failure.step << " failing with errno " << failure.errno_value;
}

class AtomicWriteFailure : public AtomicWrite, public testing::WithParamInterface<InjectedFailure> {};

TEST_P(AtomicWriteFailure, IsReportedAndLeavesNoTemporaryFile) {
  const InjectedFailure failure = GetParam();
  const fs::path target = dir / "store" / "file.tpdb";
  // The directory exists already, yet the create_directories case still expects an error, so that
  // step must run even with nothing to create.
  fs::create_directory(dir / "store");
  // The length is explicit (8 + 1 + 7 = 16) because the constructor would otherwise stop at the
  // NUL.
  const std::string previous = std::string("previous\0content", 16);
  write_file(target, previous);

  const test_support::FailingFileSystem files(failure.step, failure.errno_value);
  try {
    write_file_atomically(target, "the new content, which is longer than before", files);
    // This records a failure but does not leave the test, so the state on disk is checked as well.
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.operation(), failure.step);
    EXPECT_EQ(error.code().value(), failure.errno_value);
    EXPECT_NE(std::string(error.what()).find(failure.step), std::string::npos) << error.what();
  }

  // After the rename the new content is in place, so an error from fsync_directory does not mean
  // that the old file is still there.
  EXPECT_EQ(read_file(target), failure.target_replaced
                                   ? "the new content, which is longer than before"
                                   : previous);
  EXPECT_EQ(names_in(dir / "store"), std::set<std::string>{"file.tpdb"});
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, AtomicWriteFailure,
    testing::Values(InjectedFailure{"create_directories", EIO, false},
                    InjectedFailure{"create_temporary", ENOSPC, false},
                    InjectedFailure{"write", ENOSPC, false},
                    InjectedFailure{"fsync", EIO, false},
                    InjectedFailure{"rename", EIO, false},
                    InjectedFailure{"fsync_directory", EIO, true}),
    [](const testing::TestParamInfo<InjectedFailure>& info) { return std::string(info.param.step); });

// Real failures that permissions cannot hide (these hold for root as well).
TEST_F(AtomicWrite, ParentThatIsAFileFailsToCreateDirectories) {
  write_file(dir / "plain", "not a directory");
  try {
    write_file_atomically(dir / "plain" / "sub" / "file", "content", posix);
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.operation(), "create_directories");
    EXPECT_EQ(error.code().value(), ENOTDIR);
  }
  EXPECT_EQ(read_file(dir / "plain"), "not a directory");
}

TEST_F(AtomicWrite, TargetThatIsADirectoryIsRefusedBeforeAnythingIsWritten) {
  // The inner directory makes the target non-empty, and it has to survive the refusal.
  fs::create_directories(dir / "target" / "inside");
  try {
    write_file_atomically(dir / "target", "content", posix);
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.operation(), "lock");
    EXPECT_EQ(error.code().value(), EISDIR);
  }
  EXPECT_TRUE(fs::is_directory(dir / "target" / "inside"));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"target"});
}

TEST_F(AtomicWrite, TemporaryFileIsNewPrivateAndBesideTheTarget) {
  const auto& files = vault_storage::native_file_system();
  const fs::path target = dir / "db.tpdb";
  vault_storage::TemporaryFile first = files.create_temporary(target);
  vault_storage::TemporaryFile second = files.create_temporary(target);
  EXPECT_TRUE(first.fd);
  EXPECT_NE(first.path, second.path);
  // A rename cannot cross file systems, so the temporary file has to share the target's directory.
  EXPECT_EQ(first.path.parent_path(), dir.path());
  // Searching backwards from position 0 is a starts-with test: a dot, the target's name, then the
  // marker.
  EXPECT_EQ(first.path.filename().string().rfind(".db.tpdb" + std::string(vault_storage::temporary_marker), 0), 0u)
      << first.path;
  if (!test_support::on_windows) {  // no file modes there
    EXPECT_EQ(permissions_of(first.path), 0600u);
  }
  // Closed first: Windows removes no file that is still open.
  first.fd.reset();
  second.fd.reset();
  files.remove(first.path);
  files.remove(second.path);
  EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
