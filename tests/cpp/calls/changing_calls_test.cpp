// What the calls that read, change and rewrite a file promise beyond a single
// caller: no lost update, no litter, links kept, one order of checks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calls/calls_fixture.hpp"
#include "calls/database_calls.hpp"
#include "calls/database_file.hpp"
#include "calls/entry_calls.hpp"
#include "calls/raw_data_calls.hpp"
#include "calls/sync_calls.hpp"
#include "data/document.hpp"
#include "data/errors.hpp"
#include "storage/native_file_system.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"
#include "support/platform.hpp"
#include "support/model/database.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::CallsTest;
using test_support::names_in;
using test_support::read_file;

// The name is pasted into the JSON text unescaped, so it must hold no quote, backslash or control
// character. One name always gives the same text, so an edit with it changes no field's value.
std::string entry_data(const std::string& name) {
  return R"({"entry_name": ")" + name + R"(", "password": "pw"})";
}

class ChangingCalls : public CallsTest {
 protected:
  // A failed ASSERT here keeps the test body from running at all. Creating the database derives a
  // key, so a test that counts derivations must reset the counter first.
  void SetUp() override { ASSERT_TRUE(vault_calls::create_db(context, "/db", "p")); }

  // Counts entries by parsing the opened document text, which also shows that the file still opens
  // under "p" and loads.
  std::size_t entry_count(const std::string& name = "/db") const {
    const std::string document = vault_calls::read_data(context, name, "p");
    return vault_data::database_from_text(document, clock).entries.size();
  }
};

TEST_F(ChangingCalls, ConcurrentChangesFromManyThreadsAllLand) {
  // Seen in loaded runs under Wine: the Windows lock is retried by polling,
  // and with Wine's slower saves one of eight threads can lose every attempt
  // for the whole deadline. tests/js/concurrency.test.js covers processes there.
  SKIP_ON_WINDOWS("polling lock waits can keep one of eight threads past the 5 s deadline");
  constexpr int threads = 8;
  constexpr int entries_each = 15;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and stays alive until the joins below.
    writers.emplace_back([&, t] {
      for (int i = 0; i < entries_each; ++i) {
        // Thread and round make each name distinct, "e0-0" to "e7-14", so no create meets an entry
        // that is already there.
        const std::string name = "e" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_EQ(vault_calls::create_entry(context, "/db", "p", entry_data(name)),
                  R"({"data": ")" + name + R"(", "status": "success"})");
        // Rounds 0, 5 and 10 also edit the entry just made. That adds saves to the contention but
        // no entries, so the total stays 8 * 15 = 120.
        if (i % 5 == 0) {
          EXPECT_NE(vault_calls::edit_entry(context, "/db", "p", entry_data(name)).find("success"),
                    std::string::npos);
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  // A writer that read the document before another's save and wrote after it would drop that
  // save's entry, and the count would fall below 120.
  EXPECT_EQ(entry_count(), static_cast<std::size_t>(threads * entries_each));
}

TEST_F(ChangingCalls, MergesRacingEntryChangesLoseNothing) {
  vault_calls::create_entry(context, "/db", "p", entry_data("remote-only"));
  // The remote copy is taken once, before the race, so each of the twenty merges brings in the
  // same old document holding only "remote-only".
  const std::string salt = vault_calls::fetch_salt(context, "/db");
  const std::string content = vault_calls::fetch_encrypted(context, "/db");

  std::thread merger([&] {
    for (int i = 0; i < 20; ++i) vault_calls::merge_db(context, "/db", "p", "p", salt, content);
  });
  // Only calls that cannot leave the test early belong between the thread's start and its join:
  // destroying a thread that is still joinable ends the whole process.
  for (int i = 0; i < 40; ++i) {
    vault_calls::create_entry(context, "/db", "p", entry_data("local-" + std::to_string(i)));
  }
  merger.join();
  // 40 local entries and "remote-only", which both sides hold and which must count once however
  // often it is merged.
  EXPECT_EQ(entry_count(), 41u);
}

TEST_F(ChangingCalls, SavesThatReplaceAFileWaitForItsLock) {
  ASSERT_TRUE(vault_calls::write_data(context, "/data", "p", "first"));
  const std::string salt = vault_calls::fetch_salt(context, "/db");
  const std::string content = vault_calls::fetch_encrypted(context, "/db");
  // The order matters. createDB puts a new salt in /db first, so the copy taken above then differs
  // from the file; run the other way round, createDbFromRemote would write back the bytes already
  // there and the last check of the loop would fail.
  const std::vector<std::pair<const char*, std::function<void()>>> saves = {
      {"createDB", [&] { EXPECT_TRUE(vault_calls::create_db(context, "/db", "p")); }},
      {"createDbFromRemote",
       [&] { EXPECT_TRUE(vault_calls::create_db_from_remote(context, "/db", salt, content)); }},
      {"writeData", [&] { EXPECT_TRUE(vault_calls::write_data(context, "/data", "p", "second")); }},
  };
  for (const auto& [call, save] : saves) {
    SCOPED_TRACE(call);
    const std::string name = std::string(call) == "writeData" ? "/data" : "/db";
    vault_storage::FileLock held = context.file_of(name).lock();
    const std::string before = read_file(file(name));
    std::atomic<bool> done{false};
    std::thread saver([&] {
      save();
      done = true;
    });
    // Time for the saver to reach the lock. A saver that starts late can only let the next two
    // checks pass unearned, not fail them. The pause must stay well below the time a save waits
    // for a lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "saved while another call held the lock";
    EXPECT_EQ(read_file(file(name)), before);
    // Released before the join, since the saver cannot finish while this thread holds the lock.
    held.release();
    saver.join();
    EXPECT_TRUE(done);
    EXPECT_NE(read_file(file(name)), before);
  }
}

TEST_F(ChangingCalls, AKeyForAnOldSaltIsDerivedAgainUnderTheNewOne) {
  const vault_storage::SealedFile file = context.file_of("/db");
  const vault_storage::DerivedKey old_key = context.derive("p", file.read_salt());
  ASSERT_TRUE(vault_calls::create_db(context, "/db", "p"));  // a new salt meanwhile
  // Forgets the derivations of SetUp, of old_key and of the second create_db, so that the count
  // below is that of lock_and_read alone.
  derivation.reset();

  const vault_calls::LockedBytes locked = vault_calls::lock_and_read(context, file, "p", old_key);
  EXPECT_EQ(derivation.runs(), 1);
  EXPECT_EQ(locked.key.salt(), file.read_salt());
  // Shows that the salt really changed; without this, the check above would also hold for a key
  // that was simply kept.
  EXPECT_NE(locked.key.salt(), old_key.salt());
  EXPECT_TRUE(locked.lock.held());
}

TEST_F(ChangingCalls, ASaveRemovesStaleTemporariesOfItsFileOnly) {
  const fs::path dir = file("/db").parent_path();
  const std::string stale = std::string(".db") + std::string(vault_storage::temporary_marker) + "Ab12Cd";
  // Near misses of the stale name: another marker, another file's name before the marker, seven
  // characters after it instead of six, and a name without dot or marker.
  const std::vector<std::string> unrelated = {
      ".db.tmp-Ab12Cd", ".dbx" + std::string(vault_storage::temporary_marker) + "Ab12Cd",
      stale + "X", "db-copy"};
  test_support::write_file(dir / stale, "left by a save that died");
  for (const std::string& name : unrelated) test_support::write_file(dir / name, "keep");
  // A save still running keeps its temporary locked; it must survive.
  const vault_storage::TemporaryFile running =
      vault_storage::native_file_system().create_temporary(file("/db"));

  vault_calls::create_entry(context, "/db", "p", entry_data("a"));

  // The stale file is left out, and so is any temporary of the save itself, which must be gone
  // once the call returns.
  std::set<std::string> expected(unrelated.begin(), unrelated.end());
  expected.insert("db");
  expected.insert(running.path.filename().string());
  EXPECT_EQ(names_in(dir), expected);
}

TEST_F(ChangingCalls, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
  SKIP_ON_WINDOWS("Wine creates no symbolic links");
  const fs::path target = root / "elsewhere" / "real.db";
  fs::create_directories(target.parent_path());
  fs::rename(file("/db"), target);
  // This link is relative, and so reckoned from the link's own directory; the one for /data is
  // absolute. Both forms must be followed.
  fs::create_symlink(fs::relative(target, file("/db").parent_path()), file("/db"));
  ASSERT_TRUE(vault_calls::write_data(context, "/data", "p", "first"));
  fs::rename(file("/data"), root / "elsewhere" / "data");
  fs::create_symlink(root / "elsewhere" / "data", file("/data"));

  vault_calls::create_entry(context, "/db", "p", entry_data("through the link"));
  ASSERT_TRUE(vault_calls::write_data(context, "/data", "p", "second"));

  // A rename onto the link's path instead of its target would have put a regular file here.
  EXPECT_TRUE(fs::is_symlink(file("/db")));
  EXPECT_TRUE(fs::is_symlink(file("/data")));
  EXPECT_EQ(entry_count(), 1u);
  EXPECT_EQ(vault_calls::read_data(context, "/data", "p"), "second");
  // No temporary is left beside the targets either.
  EXPECT_EQ(names_in(target.parent_path()), (std::set<std::string>{"data", "real.db"}));
}

TEST_F(ChangingCalls, FilesAreWrittenPrivateWhoeverMadeThemBefore) {
  SKIP_ON_WINDOWS("file modes do not exist");
  // Mode 0644. A save that carried over the old file's mode would leave it readable by others;
  // 0600 is expected.
  fs::permissions(file("/db"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
  vault_calls::create_entry(context, "/db", "p", entry_data("a"));
  EXPECT_EQ(fs::status(file("/db")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ChangingCalls, ReadsThatFailThroughTheSeamAreReportedAndWriteNothing) {
  const std::string before = read_file(file("/db"));
  // Fetched while the context still has its working file system; the failing one set in the loop
  // would get in the way of these reads.
  const std::string salt = vault_calls::fetch_salt(context, "/db");
  const std::string content = vault_calls::fetch_encrypted(context, "/db");
  for (const char* step : {"open", "read", "lock"}) {
    SCOPED_TRACE(step);
    const test_support::FailingFileSystem failing(step, EIO);
    context.files = &failing;
    EXPECT_THROW(vault_calls::create_entry(context, "/db", "p", entry_data("a")),
                 vault_storage::FileError);
    EXPECT_THROW(vault_calls::merge_db(context, "/db", "p", "p", salt, content),
                 vault_storage::FileError);
    EXPECT_EQ(read_file(file("/db")), before);
  }
}

TEST_F(ChangingCalls, EntryDataIsCheckedBeforeTheDocumentLoads) {
  // A sealed JSON text that opens but does not load: its log action is unknown.
  ASSERT_TRUE(vault_calls::write_data(context, "/odd", "p", R"({"log": [{"action": "add"}]})"));
  const std::string before = read_file(file("/odd"));
  const std::string invalid =
      R"({"error": "Could not save entry, bad entry data", "status": "error", "type": "invalid_data"})";
  // The document is just as unloadable here, so an answer about the entry data shows that it was
  // checked first. The edit with good data below gets past that check and throws the load error.
  EXPECT_EQ(vault_calls::create_entry(context, "/odd", "p", "not json"), invalid);
  EXPECT_EQ(vault_calls::edit_entry(context, "/odd", "p", "not json"), invalid);
  EXPECT_THROW(vault_calls::edit_entry(context, "/odd", "p", entry_data("a")),
               vault_data::DatabaseLoadError);
  EXPECT_EQ(read_file(file("/odd")), before);
}

TEST_F(ChangingCalls, BadNamesAreRefusedBeforeAnythingElse) {
  derivation.reset();
  // The length 4 keeps the NUL and the "b" after it; without it the string would end at the NUL
  // and be the ordinary name "/a".
  for (const std::string& name : std::vector<std::string>{"/../x", std::string("/a\0b", 4)}) {
    SCOPED_TRACE(name);
    // The other arguments are bad as well, so the exception's type tells which check came first.
    EXPECT_THROW(vault_calls::merge_db(context, name, "p", "p", "not base64!", "not base64!"),
                 vault_calls::InvalidName);
    EXPECT_THROW(vault_calls::create_entry(context, name, "p", "not json"), vault_calls::InvalidName);
    EXPECT_THROW(vault_calls::database_exists(context, name), vault_calls::InvalidName);
    EXPECT_THROW(vault_calls::write_data(context, name, "p", "x"), vault_calls::InvalidName);
  }
  // A bad name must not cost a key derivation.
  EXPECT_EQ(derivation.runs(), 0);
}

}  // namespace
