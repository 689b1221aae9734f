// The Windows file system's own promises: Win32 errors that say what failed,
// a lock that never keeps a target from being replaced and leaves no file,
// temporaries a clean-up can tell from running saves, a rename that waits out
// a reader for a moment, Win32 errors read as Linux's errno, names too long
// and lock files denied failing at once, and narrow paths read as the narrow
// API reads them.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "storage/file_error.hpp"
#include "storage/file_system.hpp"
#include "storage/windows_file_system.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_file;
using test_support::write_file;
using vault_storage::CreateLockFile;
using vault_storage::FileError;
using vault_storage::FileKind;
using vault_storage::LockOutcome;

const vault_storage::FileSystem& files = vault_storage::windows_file_system();

// A reader of another program that holds path open without letting it be
// deleted or renamed over, as some scanners and editors do.
class ForeignReader {
 public:
  explicit ForeignReader(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ForeignReader(const ForeignReader&) = delete;
  ForeignReader& operator=(const ForeignReader&) = delete;
  ~ForeignReader() { close(); }

  bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  void close() {
    if (holds()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

FileError error_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const FileError& error) {
    return error;
  }
  ADD_FAILURE() << "no FileError";
  return FileError("none", 0, {});
}

class WindowsFileSystem : public testing::Test {
 protected:
  test_support::TempDir dir;
  fs::path target = dir / "vault.db";
  fs::path lock_file = vault_storage::marked_sibling(target, vault_storage::lock_file_marker);

  // A save's last steps done by hand: a temporary file written and renamed over target.
  void replace_target(const std::string& bytes) const {
    vault_storage::TemporaryFile temporary = files.create_temporary(target);
    files.write_all(temporary.fd, bytes);
    files.sync(temporary.fd);
    files.rename(temporary.path, target);
  }
};

TEST_F(WindowsFileSystem, ErrorsCarryTheWin32ErrorAndThePath) {
  const fs::path missing = dir / "missing";
  const FileError error = error_of([&] { (void)files.read_file(missing, 10); });
  EXPECT_EQ(error.operation(), "open");
  EXPECT_EQ(error.code(), std::error_code(ERROR_FILE_NOT_FOUND, vault_storage::win32_file_errors()));
  EXPECT_EQ(error.code().default_error_condition(), std::errc::no_such_file_or_directory);
  const std::string message = error.what();
  EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
  EXPECT_NE(message.find("(Win32 error 2)"), std::string::npos) << message;
}

// Each Win32 error reads as the errno Linux gives for the same failure.
TEST_F(WindowsFileSystem, Win32ErrorsReadAsTheErrnoOfLinux) {
  const struct {
    DWORD error;
    std::errc condition;
  } table[] = {
      {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
      {ERROR_INVALID_NAME, std::errc::filename_too_long},
      {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
      {ERROR_ACCESS_DENIED, std::errc::permission_denied},
      {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
      {ERROR_DISK_FULL, std::errc::no_space_on_device},
      {ERROR_INVALID_FUNCTION, std::errc::io_error},  // no counterpart
  };
  for (const auto& row : table) {
    const std::error_code code(static_cast<int>(row.error), vault_storage::win32_file_errors());
    EXPECT_EQ(code.default_error_condition(), row.condition) << row.error;
    const FileError error("lock", code, target);
    EXPECT_NE(std::string(error.what()).find("(Win32 error " + std::to_string(row.error) + ")"), std::string::npos)
        << error.what();
  }
}

// A name the file system cannot hold fails at once, as on Linux, instead of
// reading as a file that is not there: the lock file of a 250-character
// name is one character too long, the temporary file of a 249-character one.
TEST_F(WindowsFileSystem, NamesTooLongForTheFileSystemFailWithEnametoolong) {
  const fs::path locked_too_long = dir / std::string(250, 'a');
  const fs::path temporary_too_long = dir / std::string(249, 'b');
  const fs::path too_long = dir / std::string(256, 'c');
  const auto started = std::chrono::steady_clock::now();
  const FileError lock = error_of([&] {
    (void)files.try_lock(vault_storage::marked_sibling(locked_too_long, vault_storage::lock_file_marker),
                         CreateLockFile::yes);
  });
  EXPECT_EQ(lock.operation(), "lock");
  EXPECT_EQ(lock.code().default_error_condition(), std::errc::filename_too_long) << lock.what();
  const FileError temporary = error_of([&] { (void)files.create_temporary(temporary_too_long); });
  EXPECT_EQ(temporary.operation(), "create_temporary");
  EXPECT_EQ(temporary.code().default_error_condition(), std::errc::filename_too_long) << temporary.what();
  const FileError status = error_of([&] { (void)files.status(too_long); });
  EXPECT_EQ(status.code().default_error_condition(), std::errc::filename_too_long) << status.what();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// Only another holder makes a lock busy: a lock file that cannot be opened
// fails at once with the access error, here a directory in its place.
TEST_F(WindowsFileSystem, ALockFileThatCannotBeOpenedFailsAtOnceWithEacces) {
  write_file(target, "old");
  fs::create_directory(lock_file);
  const FileError error = error_of([&] { (void)files.try_lock(target, CreateLockFile::no); });
  EXPECT_EQ(error.operation(), "lock");
  EXPECT_EQ(error.code().default_error_condition(), std::errc::permission_denied) << error.what();
}

// Windows refuses to delete a read-only file on close: the lock fails at once
// with EACCES. Wine deletes it, so there the lock is simply taken; busy it
// never is.
TEST_F(WindowsFileSystem, AReadOnlyLockFileIsNeverBusy) {
  write_file(target, "old");
  write_file(lock_file, "");
  ASSERT_TRUE(SetFileAttributesW(lock_file.c_str(), FILE_ATTRIBUTE_READONLY));
  try {
    const vault_storage::LockAttempt attempt = files.try_lock(target, CreateLockFile::no);
    EXPECT_EQ(attempt.outcome, LockOutcome::locked);
  } catch (const FileError& error) {
    EXPECT_EQ(error.code().default_error_condition(), std::errc::permission_denied) << error.what();
  }
  SetFileAttributesW(lock_file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFileSystem, StatusTellsFilesDirectoriesAndNothing) {
  write_file(target, "12345");
  EXPECT_EQ(files.status(target).kind, FileKind::regular);
  EXPECT_EQ(files.status(target).size, 5u);
  EXPECT_EQ(files.status(dir.path()).kind, FileKind::directory);
  EXPECT_EQ(files.status(dir / "missing").kind, FileKind::missing);
  EXPECT_EQ(files.status(dir / "missing" / "below").kind, FileKind::missing);
  EXPECT_EQ(files.status(target / "below").kind, FileKind::missing);  // a file as parent
}

TEST_F(WindowsFileSystem, TheLockOfATargetKeepsOthersOutButNotTheRename) {
  write_file(target, "old");
  vault_storage::LockAttempt held = files.try_lock(target, CreateLockFile::no);
  ASSERT_EQ(held.outcome, LockOutcome::locked);
  EXPECT_EQ(files.try_lock(target, CreateLockFile::no).outcome, LockOutcome::busy);
  // The target does not exist yet for a save that locks its lock file: the same lock.
  EXPECT_EQ(files.try_lock(lock_file, CreateLockFile::yes).outcome, LockOutcome::busy);
  // Another case of the name, the same file: the same lock.
  EXPECT_EQ(files.try_lock(dir / "VAULT.DB", CreateLockFile::no).outcome, LockOutcome::busy);

  replace_target("new");  // a save under the lock replaces the target
  EXPECT_EQ(read_file(target), "new");

  held.lock.release();
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"vault.db"});  // the lock file went with it
  EXPECT_EQ(files.try_lock(target, CreateLockFile::no).outcome, LockOutcome::locked);
}

TEST_F(WindowsFileSystem, AMissingTargetIsNotLockedUnlessItsLockFileIsAskedFor) {
  EXPECT_EQ(files.try_lock(target, CreateLockFile::no).outcome, LockOutcome::missing);
  EXPECT_EQ(files.try_lock(lock_file, CreateLockFile::no).outcome, LockOutcome::missing);
  vault_storage::LockAttempt held = files.try_lock(lock_file, CreateLockFile::yes);
  ASSERT_EQ(held.outcome, LockOutcome::locked);
  write_file(target, "appeared");
  EXPECT_EQ(files.try_lock(target, CreateLockFile::no).outcome, LockOutcome::busy);
  held.lock.release();
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"vault.db"});
}

TEST_F(WindowsFileSystem, ARunningSavesTemporaryIsBusyAndADeadOnesIsRemovable) {
  write_file(target, "old");
  vault_storage::TemporaryFile running = files.create_temporary(target);
  const std::string name = running.path.filename().string();
  EXPECT_EQ(name.rfind(".vault.db\x7Fsaving-", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string(".vault.db\x7Fsaving-").size() + vault_storage::temporary_suffix_size);
  EXPECT_EQ(files.temporaries_of(target), std::vector<fs::path>{running.path});
  EXPECT_EQ(files.try_lock(running.path, CreateLockFile::no).outcome, LockOutcome::busy);

  running.fd.reset();  // its save died
  vault_storage::LockAttempt dead = files.try_lock(running.path, CreateLockFile::no);
  ASSERT_EQ(dead.outcome, LockOutcome::locked);
  files.remove(running.path);
  dead.lock.release();
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"vault.db"});
  EXPECT_TRUE(files.temporaries_of(target).empty());
}

TEST_F(WindowsFileSystem, RenameWaitsOutAReaderThatHoldsTheTargetForAMoment) {
  write_file(target, "old");
  vault_storage::TemporaryFile temporary = files.create_temporary(target);
  files.write_all(temporary.fd, "new");
  ForeignReader reader(target);
  ASSERT_TRUE(reader.holds());
  // The fault itself: while the reader holds it, Windows refuses the rename.
  ASSERT_FALSE(MoveFileExW(temporary.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));

  std::thread closing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    reader.close();
  });
  files.rename(temporary.path, target);
  closing.join();
  EXPECT_EQ(read_file(target), "new");
}

TEST_F(WindowsFileSystem, RenameGivesUpOnAReaderThatKeepsTheTarget) {
  write_file(target, "old");
  vault_storage::TemporaryFile temporary = files.create_temporary(target);
  files.write_all(temporary.fd, "new");
  const ForeignReader reader(target);
  ASSERT_TRUE(reader.holds());
  // Briefly: the rename may run on a thread of the host's pool.
  const auto started = std::chrono::steady_clock::now();
  const FileError error = error_of([&] { files.rename(temporary.path, target); });
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(error.operation(), "rename");
  const std::error_condition condition = error.code().default_error_condition();
  EXPECT_TRUE(condition == std::errc::permission_denied || condition == std::errc::device_or_resource_busy)
      << error.what();
  EXPECT_EQ(read_file(target), "old");
}

TEST_F(WindowsFileSystem, DirectoriesAreMadeParentsFirstAndAFileInTheWayIsNotADirectory) {
  files.create_directories(dir / "a" / "b" / "c");
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  files.create_directories(dir / "a" / "b");  // existing ones are fine
  write_file(dir / "file", "x");
  const FileError error = error_of([&] { files.create_directories(dir / "file" / "sub"); });
  EXPECT_EQ(error.operation(), "create_directories");
  EXPECT_EQ(error.code(), std::errc::not_a_directory);
}

TEST_F(WindowsFileSystem, ReadsAreBoundedAndRegularFilesOnly) {
  write_file(target, "0123456789");
  EXPECT_EQ(files.read_file(target, 4), "0123");
  EXPECT_EQ(files.read_file(target, 100), "0123456789");
  const FileError directory = error_of([&] { (void)files.read_file(dir.path(), 10); });
  EXPECT_EQ(directory.operation(), "read");
  EXPECT_EQ(directory.code(), std::errc::is_a_directory);
}

// The file a narrow path named before is the file it names now: the path
// reaches the wide calls as the narrow file functions would read it.
TEST_F(WindowsFileSystem, NarrowPathsAreReadInTheAnsiCodePage) {
  const std::string narrow = (dir.path().string() + "\\caf\xE9 \xA4");
  const fs::path wide = vault_storage::path_from_ansi(narrow);
  write_file(wide, "bytes");
  HANDLE opened = CreateFileA(narrow.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE) << GetLastError();
  char buffer[16] = {};
  DWORD count = 0;
  EXPECT_TRUE(ReadFile(opened, buffer, sizeof(buffer), &count, nullptr));
  CloseHandle(opened);
  EXPECT_EQ(std::string(buffer, count), "bytes");
}

TEST_F(WindowsFileSystem, APlainFileIsItsOwnTarget) {
  write_file(target, "x");
  EXPECT_EQ(files.resolve_links(target), target);
  EXPECT_EQ(files.resolve_links(dir / "missing"), dir / "missing");
}

// Symbolic links need a privilege or Developer Mode on Windows, and Wine 8
// reports one made but makes none: where none can be made, the test skips.
TEST_F(WindowsFileSystem, ALinkLeadsToTheFileItNames) {
  write_file(target, "x");
  const fs::path link = dir / "link.db";
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no symbolic link can be made here (Wine makes none; Windows needs the privilege)";
  }
  EXPECT_TRUE(fs::equivalent(files.resolve_links(link), target));
  EXPECT_NE(files.resolve_links(link).filename(), link.filename());
}

}  // namespace
#endif
