// The save sequence: the lock (also of a file not there yet) and its
// deadline, the bounded read of regular files only, and what a save refuses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "storage/atomic_write.hpp"
#include "storage/locked_file.hpp"
#include "storage/native_file_system.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"
#include "support/platform.hpp"
#include "support/sleeping_clock.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_file;
using test_support::write_file;
using vault_storage::FileBusy;
using vault_storage::LockedFile;
using vault_storage::LockWaiting;
using vault_storage::SaveRules;

const vault_storage::FileSystem& posix = vault_storage::native_file_system();

// Gives the bare name without a directory, so that it can be compared with what names_in returns
// or joined to a directory.
std::string lock_file_name(const std::string& name) {
  return "." + name + std::string(vault_storage::lock_file_marker);
}

// Each test gets a fixture of its own, and with it an empty directory and a clock that has not
// slept yet. The rules point at the clock, so locks taken with them must not outlive the fixture.
class LockedFileTest : public testing::Test {
 protected:
  // Waiting goes through the test's clock, which is how a test can measure it. Pass
  // LockWaiting::never for a lock that must fail at once when the file is held.
  SaveRules rules(LockWaiting waiting = LockWaiting::until_deadline) const {
    return SaveRules{&posix, {}, {&clock, waiting}};
  }

  test_support::TempDir dir;
  test_support::SleepingClock clock;
};

TEST_F(LockedFileTest, ConcurrentFirstSavesOfNewNamesAllLandAndLeaveNothingElse) {
  // Eight threads over 150 names make 1200 saves, with up to eight savers contending for each name
  // while its file does not exist yet.
  constexpr int threads = 8;
  constexpr int names = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> savers;
  for (int thread = 0; thread < threads; ++thread) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. The rest is captured by reference, which holds because the threads are joined before
    // those locals end.
    savers.emplace_back([&, thread] {
      for (int name = 0; name < names; ++name) {
        try {
          // Every thread saves every name, each the first save of a new file.
          vault_storage::write_file_atomically(dir / ("new-" + std::to_string(name)),
                                               "from thread " + std::to_string(thread), posix);
        } catch (const std::exception& failure) {
          // An exception that left the thread's function would end the whole process, so it is
          // turned into a test failure here.
          ADD_FAILURE() << failure.what();
          ++failures;
        }
      }
    });
  }
  for (std::thread& saver : savers) saver.join();
  EXPECT_EQ(failures, 0);
  std::set<std::string> expected;
  for (int name = 0; name < names; ++name) {
    const std::string file = "new-" + std::to_string(name);
    expected.insert(file);
    // Which thread saved last is open, so only the start of the content is checked: rfind from
    // position 0 gives 0 just when the text begins with the prefix.
    EXPECT_EQ(read_file(dir / file).rfind("from thread ", 0), 0u) << file;
  }
  // Comparing the whole set of names also shows that no lock file or temporary is left behind.
  EXPECT_EQ(names_in(dir.path()), expected);
}

TEST_F(LockedFileTest, AFileNotThereYetIsLockedOnALockFileThatGoesWithTheLock) {
  LockedFile held = LockedFile::lock(rules(), dir / "new");
  EXPECT_TRUE(held.held());
  EXPECT_FALSE(held.existed());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{lock_file_name("new")});
  // The second attempt comes from the same process and thread, so the lock must hold between two
  // LockedFile objects and not only between processes.
  EXPECT_THROW(LockedFile::lock(rules(LockWaiting::never), dir / "new"), FileBusy);

  // A replace ends the lock as well as writing the content, so the lock file is gone once it
  // returns.
  held.replace("first");
  EXPECT_FALSE(held.held());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"new"});
  EXPECT_EQ(read_file(dir / "new"), "first");
}

TEST_F(LockedFileTest, ALockFileLeftByADeadHolderIsRemovedByTheNextSave) {
  write_file(dir / "db", "old");
  // The lock file exists but nobody holds a lock on it. Its mere presence must not count as a held
  // lock, or one crash would block the file for good.
  write_file(dir / lock_file_name("db"), "");
  // The LockedFile is a temporary that lives to the end of the statement, so it still exists while
  // replace runs.
  LockedFile::lock(rules(), dir / "db").replace("new");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"db"});
}

struct Target {
  const char* label;
  // Chooses what the holder locks: a file already there, or a name with no file yet, which is held
  // through a lock file.
  bool exists;
};

class LockDeadline : public LockedFileTest, public testing::WithParamInterface<Target> {};

TEST_P(LockDeadline, AWaitGivesUpAtTheDeadlineAndChangesNothing) {
  const fs::path target = dir / "db";
  if (GetParam().exists) write_file(target, "old");
  LockedFile holder = LockedFile::lock(rules(), target);
  // Taken after the holder has its lock, so that for a missing target the holder's lock file
  // belongs to the expected names.
  const std::set<std::string> before = names_in(dir.path());

  EXPECT_THROW(LockedFile::lock(rules(), target), FileBusy);
  // The time slept must reach the deadline but pass it by less than 30 milliseconds, so the last
  // sleep may overshoot only a little.
  EXPECT_GE(clock.slept(), vault_storage::lock_deadline);
  EXPECT_LT(clock.slept(), vault_storage::lock_deadline + std::chrono::milliseconds(30));
  EXPECT_GT(clock.sleeps(), 10) << "waited in one long sleep, not by retrying";
  EXPECT_EQ(names_in(dir.path()), before);
  if (GetParam().exists) {
    EXPECT_EQ(read_file(target), "old");
  }

  // One that may not wait gives up at once, without sleeping.
  const int sleeps = clock.sleeps();
  EXPECT_THROW(LockedFile::lock(rules(LockWaiting::never), target), FileBusy);
  EXPECT_EQ(clock.sleeps(), sleeps);

  // A save under the same rules now succeeds, which shows that the attempts that gave up left
  // nothing behind that still blocks the file.
  holder.release();
  LockedFile::lock(rules(), target).replace("new");
  EXPECT_EQ(read_file(target), "new");
}

INSTANTIATE_TEST_SUITE_P(Targets, LockDeadline,
                         testing::Values(Target{"existing", true}, Target{"missing", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LockedFileTest, AWaitEndsAsSoonAsTheHolderLetsGo) {
  write_file(dir / "db", "old");
  LockedFile holder = LockedFile::lock(rules(), dir / "db");
  // The holder is released from another thread because this one is about to block in lock. It is
  // captured by reference, so the join must come before it goes out of scope.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.release();
  });
  // The real clock: the wait sleeps between attempts and takes the lock once it is free.
  const auto started = std::chrono::steady_clock::now();
  LockedFile::lock(SaveRules{&posix, {}, {}}, dir / "db").replace("new");
  release.join();
  // The lock is held for about 100 milliseconds; two seconds leaves room for a slow machine while
  // still catching a wait that goes on long after the release.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(read_file(dir / "db"), "new");
}

TEST_F(LockedFileTest, ALockThatFailsThroughTheSeamWritesNothing) {
  write_file(dir / "db", "old");
  const test_support::FailingFileSystem failing("lock", EIO);
  // One name has a file and the other has none, so the failure is met both when locking an
  // existing file and when locking a new name.
  for (const char* name : {"db", "new"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(vault_storage::write_file_atomically(dir / name, "content", failing),
                 vault_storage::FileError);
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"db"});
  EXPECT_EQ(read_file(dir / "db"), "old");
}

TEST_F(LockedFileTest, SavesThroughLinksToDevicesAndFifosAreRefused) {
  SKIP_ON_WINDOWS("no FIFOs in the file system, and Wine creates no symbolic links");
  const fs::path fifo = dir / "fifo";
  ASSERT_TRUE(test_support::make_fifo(fifo));
  fs::create_symlink("/dev/null", dir / "to-device");
  fs::create_symlink(fifo, dir / "to-fifo");
  // The FIFO is tried directly as well as through a link. Opening a FIFO normally blocks until its
  // other end is opened, so a save that did not refuse it might hang the test.
  for (const fs::path& name : {dir / "to-device", dir / "to-fifo", fifo}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(vault_storage::write_file_atomically(name, "content", posix),
                 vault_storage::NotRegularFile);
  }
  // A save that renamed its new file over the link's target would have left a regular file in
  // place of the device or FIFO.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"fifo", "to-device", "to-fifo"}));
}

TEST_F(LockedFileTest, ASaveBreaksAHardLink) {
  write_file(dir / "db", "old");
  fs::create_hard_link(dir / "db", dir / "hard");
  // The save puts a new file at the name and does not write into the old one, so the other link
  // keeps the old file with its old content.
  vault_storage::write_file_atomically(dir / "db", "new", posix);
  EXPECT_EQ(read_file(dir / "db"), "new");
  EXPECT_EQ(read_file(dir / "hard"), "old");
}

TEST_F(LockedFileTest, ReadsRefuseFilesBeyondTheLimitWithoutReadingThem) {
  const fs::path large = dir / "large";
  write_file(large, "");
  fs::resize_file(large, vault_storage::largest_file_read + 1);  // sparse: no disk used
  EXPECT_THROW((void)vault_storage::read_whole_file(posix, large), vault_storage::FileTooLarge);
  if (!test_support::on_windows) {  // no /dev/zero there
    EXPECT_THROW((void)vault_storage::read_whole_file(posix, "/dev/zero"), vault_storage::NotRegularFile);
  }
  // The bytes that resize_file added read as zeros, so 23 of them come back although the file is
  // beyond the limit that read_whole_file keeps.
  EXPECT_EQ(posix.read_file(large, 23), std::string(23, '\0'));  // a header read is bounded anyway
}

// Saves within rules that allow files of at most 100 bytes.
class SmallFiles : public LockedFileTest {
 protected:
  static constexpr std::uint64_t largest = 100;
  SaveRules small() const {
    SaveRules limited = rules();
    limited.largest_file = largest;
    return limited;
  }
};

TEST_F(SmallFiles, AWholeSaveBeyondTheLargestFileEndsBeforeItsRenameAndTouchesNothing) {
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over a file" : "a new file");
    test_support::TempDir in;
    if (existed) write_file(in / "db", "old");
    // Taken before the lock, unlike in the deadline test, so the comparison below also fails if
    // the lock file of a new name stays behind.
    const std::set<std::string> before = names_in(in.path());
    LockedFile locked = LockedFile::lock(small(), in / "db");
    EXPECT_THROW(locked.replace(std::string(largest + 1, 'x')), vault_storage::SaveTooLarge);
    // A refused save gives up its lock too; to try again, the caller must lock anew.
    EXPECT_FALSE(locked.held());
    EXPECT_EQ(names_in(in.path()), before);  // no temporary, no lock file left
    if (existed) {
      EXPECT_EQ(read_file(in / "db"), "old");
    }
  }
}

TEST_F(SmallFiles, AStreamedSaveStopsAtThePieceThatPassesTheLargestFile) {
  write_file(dir / "db", "old");
  int pieces = 0;
  EXPECT_THROW(LockedFile::lock(small(), dir / "db").replace([&](vault_storage::ContentWriter& writer) {
    // The exception leaves the loop before the increment, so the counter holds only the pieces
    // accepted, with totals of 30, 60 and 90 bytes.
    for (; pieces < 10; ++pieces) writer.write(std::string(30, 'x'));
  }), vault_storage::SaveTooLarge);
  EXPECT_EQ(pieces, 3);  // the fourth would have made 120 bytes
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"db"});
  EXPECT_EQ(read_file(dir / "db"), "old");
}

TEST_F(SmallFiles, AFileOfExactlyTheLargestSizeIsSavedAndReadAgain) {
  const std::string content(largest, 'x');
  // The pieces of 40 and 60 bytes add up to exactly 100, so the limit itself is allowed and is
  // counted over the whole content, not for each piece.
  LockedFile::lock(small(), dir / "db").replace([&](vault_storage::ContentWriter& writer) {
    writer.write(content.substr(0, 40));
    writer.write(content.substr(40));
  });
  EXPECT_EQ(LockedFile::lock(small(), dir / "db").read(), content);
  EXPECT_EQ(vault_storage::read_whole_file(posix, dir / "db", largest), content);
  // This writes 101 bytes without going through a save, so that the limit is met by the read under
  // the lock.
  write_file(dir / "db", content + "x");  // grown by another program
  EXPECT_THROW((void)LockedFile::lock(small(), dir / "db").read(), vault_storage::FileTooLarge);
}

TEST_F(SmallFiles, TheRefusalNamesTheFileAndTheLargestSize) {
  try {
    LockedFile::lock(small(), dir / "db").replace(std::string(largest + 1, 'x'));
    FAIL() << "saved";
  } catch (const vault_storage::SaveTooLarge& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "'" + (dir / "db").string() + "' would be larger than the 100 bytes a file may have; "
              "it was left as it was");
  }
}

TEST_F(LockedFileTest, TheReadUnderTheLockReadsTheFileLockedNotASecondOpening) {
  SKIP_ON_WINDOWS("the lock is a lock file there: the read opens the file at the path");
  write_file(dir / "db", "locked");
  const LockedFile locked = LockedFile::lock(rules(), dir / "db");
  // Another program, heedless of the lock, puts a new file at the path.
  write_file(dir / "other", "put in place meanwhile");
  // The rename gives the path to another file, while the lock stays on the one opened first.
  // Reading by path would return the other program's content, which the lock does not cover.
  fs::rename(dir / "other", dir / "db");
  EXPECT_EQ(locked.read(), "locked");
}

TEST_F(LockedFileTest, AStreamedSaveWritesEveryPieceInOrder) {
  LockedFile::lock(rules(), dir / "db").replace([](vault_storage::ContentWriter& writer) {
    for (const char* piece : {"one ", "two ", "three"}) writer.write(piece);
  });
  // The spaces belong to the pieces; the writer puts nothing between them.
  EXPECT_EQ(read_file(dir / "db"), "one two three");
}

}  // namespace
