// What every call that writes keeps through the one save sequence: the
// storage directory is never turned into a file, a lock that stays taken ends
// the call with FileBusy (database_busy) and changes nothing, a retried call
// derives no key twice, and only regular files are read or replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calls/calls_fixture.hpp"
#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/raw_data_calls.hpp"
#include "calls/remembered_keys.hpp"
#include "calls/script_error.hpp"
#include "calls/sync_calls.hpp"
#include "storage/base64.hpp"
#include "storage/lock_wait.hpp"
#include "support/files.hpp"
#include "support/platform.hpp"
#include "support/sleeping_clock.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;

const std::string entry = R"({"entry_name": "e", "password": "pw"})";

// Each test starts with a database "/db" under the passphrase "p", and keeps that database's salt
// and content to play the remote side for mergeDb and createDbFromRemote.
class SavingCalls : public test_support::CallsTest {
 protected:
  SavingCalls() {
    EXPECT_TRUE(vault_calls::create_db(context, "/db", "p"));
    salt = vault_calls::fetch_salt(context, "/db");
    content = vault_calls::fetch_encrypted(context, "/db");
  }

  // Each call that writes, on name.
  std::vector<std::pair<const char*, std::function<void(const std::string&)>>> writers() {
    // The functions capture the fixture by reference and read salt and content when they run, so
    // the list must not outlive the test. They drop the returned value: a refusal is seen here
    // only when it is thrown.
    return {
        {"createDB", [&](const std::string& name) { (void)vault_calls::create_db(context, name, "p"); }},
        {"createEntry", [&](const std::string& name) { (void)vault_calls::create_entry(context, name, "p", entry); }},
        {"editEntry", [&](const std::string& name) { (void)vault_calls::edit_entry(context, name, "p", entry); }},
        {"mergeDb", [&](const std::string& name) { (void)vault_calls::merge_db(context, name, "p", "p", salt, content); }},
        {"createDbFromRemote",
         [&](const std::string& name) { (void)vault_calls::create_db_from_remote(context, name, salt, content); }},
        {"writeData", [&](const std::string& name) { (void)vault_calls::write_data(context, name, "p", "x"); }},
    };
  }

  // Both are read before a test adds anything to "/db", so they stay a copy of the empty database
  // whatever the test does to the file later.
  std::string salt;
  std::string content;
};

TEST_F(SavingCalls, NoCallThatWritesTurnsTheStorageDirectoryIntoAFile) {
  const fs::path storage = context.storage.base();
  // The fixture's own createDB is left out of the count, so the zero expected below speaks for the
  // refused calls alone.
  derivation.reset();
  for (const auto& [call, write] : writers()) {
    // Four spellings that all lead to the storage directory itself. With six writers that makes 24
    // calls, and each has to be refused by its name.
    for (const std::string name : {"", "/", "/.", "//"}) {
      SCOPED_TRACE(std::string(call) + " '" + name + "'");
      EXPECT_THROW(write(name), vault_calls::InvalidName);
    }
  }
  // The name is refused before any key is derived, so a bad name costs no slow work.
  EXPECT_EQ(derivations(), 0);
  EXPECT_TRUE(fs::is_directory(storage));
  // An empty name answers for the directory itself: true while it stands, false once it is removed
  // below.
  EXPECT_TRUE(vault_calls::database_exists(context, ""));
  // Its absence is kept too: no save makes a file of it.
  fs::remove_all(storage);
  EXPECT_THROW((void)vault_calls::create_db(context, "", "p"), vault_calls::InvalidName);
  EXPECT_FALSE(vault_calls::database_exists(context, ""));
}

TEST_F(SavingCalls, ALockThatStaysTakenEndsEveryWriterWithFileBusyAndChangesNothing) {
  ASSERT_TRUE(vault_calls::write_data(context, "/data", "p", "old"));
  test_support::SleepingClock waits;
  // The wait for the lock now runs on this clock, which adds up what was slept. The context keeps
  // a plain pointer, so the clock has to live as long as the calls that use it.
  context.wait.clock = &waits;
  for (const auto& [call, write] : writers()) {
    SCOPED_TRACE(call);
    const std::string name = std::string(call) == "writeData" ? "/data" : "/db";
    // Held until the end of this pass and then released, so that the next writer, mostly on the
    // same "/db", can be given a lock of its own.
    const vault_storage::FileLock held = context.file_of(name).lock();
    const std::string before = read_file(file(name));
    const auto slept = waits.slept();
    EXPECT_THROW(write(name), vault_storage::FileBusy);
    // The clock's total grows over the passes, so only the difference shows that this writer
    // waited out the whole deadline before it gave up.
    EXPECT_GE(waits.slept() - slept, vault_storage::lock_deadline);
    EXPECT_EQ(read_file(file(name)), before);
  }
  // A name not there yet is locked as well.
  const vault_storage::FileLock held = context.file_of("/new").lock();
  EXPECT_THROW(vault_calls::create_db(context, "/new", "p"), vault_storage::FileBusy);
  // Neither taking the lock nor the refused call leaves a file under the name itself.
  EXPECT_FALSE(fs::exists(file("/new")));
}

TEST_F(SavingCalls, FileBusyReachesScriptsAsDatabaseBusy) {
  const vault_calls::ScriptError busy = vault_calls::describe_failure(
      std::make_exception_ptr(vault_storage::FileBusy(file("/db"))));
  EXPECT_EQ(busy.code, "database_busy");
  EXPECT_EQ(busy.kind, vault_calls::ScriptErrorKind::Error);
}

TEST_F(SavingCalls, ACallTriedAgainAfterABusyLockDerivesNoKeyTwice) {
  vault_calls::RememberedKeys remembered;
  context.remembered_keys = &remembered;
  // A taken lock fails at once here, which leaves the retry to the caller.
  context.wait.waiting = vault_storage::LockWaiting::never;
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"createEntry", [&] { (void)vault_calls::create_entry(context, "/db", "p", entry); }},
      {"createDB", [&] { (void)vault_calls::create_db(context, "/db", "p"); }},
      {"mergeDb", [&] { (void)vault_calls::merge_db(context, "/db", "p", "p", salt, content); }},
  };
  for (const auto& [call, run] : calls) {
    SCOPED_TRACE(call);
    derivation.reset();
    {
      // The inner block ends the lock's life before the third run, the one that has to succeed.
      const vault_storage::FileLock held = context.file_of("/db").lock();
      EXPECT_THROW(run(), vault_storage::FileBusy);
      EXPECT_THROW(run(), vault_storage::FileBusy);
    }
    const int derived = derivations();
    EXPECT_GE(derived, 1);
    run();
    // The third run must add nothing to the count of the two refused ones: it can finish only with
    // keys that they left in remembered.
    EXPECT_EQ(derivations(), derived) << "the attempt after the lock came free derived again";
  }
}

// Every kind of writer meets the largest file a read takes: two databases of
// one large entry each can be read, and every change that would make a
// larger file fails before its rename, leaving the file as it was.
TEST_F(SavingCalls, NoWriterLeavesAFileLargerThanAReadTakes) {
  const std::string notes(4000, 'n');
  // Each such entry carries 4000 bytes of notes, which outweigh the rest of a small database. The
  // limit set below leaves 2000 bytes above the larger of the two files, so one more note goes
  // over it.
  const auto big_entry = [&](const std::string& entry_name) {
    return R"({"entry_name": ")" + entry_name + R"(", "notes": ")" + notes + "\"}";
  };
  ASSERT_NE(vault_calls::create_entry(context, "/db", "p", big_entry("local")).find("success"), std::string::npos);
  ASSERT_TRUE(vault_calls::create_db(context, "/remote", "p"));
  ASSERT_NE(vault_calls::create_entry(context, "/remote", "p", big_entry("remote")).find("success"),
            std::string::npos);
  const std::string remote_salt = vault_calls::fetch_salt(context, "/remote");
  const std::string remote_content = vault_calls::fetch_encrypted(context, "/remote");
  // Room for either database, and for half a note more: not for two notes more.
  context.largest_file = std::max(fs::file_size(file("/db")), fs::file_size(file("/remote"))) + notes.size() / 2;
  // The body alone is as long as the limit, so a file that holds anything besides it is over.
  const std::string too_large_body(context.largest_file, 'b');

  const std::vector<std::pair<const char*, std::function<void()>>> writers = {
      {"createEntry", [&] { (void)vault_calls::create_entry(context, "/db", "p", big_entry("more")); }},
      {"editEntry", [&] { (void)vault_calls::edit_entry(context, "/db", "p", big_entry("local")); }},
      {"mergeDb",
       [&] { (void)vault_calls::merge_db(context, "/db", "p", "p", remote_salt, remote_content); }},
      {"createDbFromRemote",
       [&] {
         (void)vault_calls::create_db_from_remote(context, "/db", salt, vault_base_64::encode(too_large_body));
       }},
      {"writeData", [&] { (void)vault_calls::write_data(context, "/db", "p", too_large_body); }},
  };
  const std::string before = read_file(file("/db"));
  // The names in the directory are compared too, since a failed save could leave "/db" intact and
  // still drop a stray file beside it. One snapshot serves all the writers because none of them
  // may change anything.
  const std::set<std::string> names_before = test_support::names_in(context.storage.base());
  for (const auto& [call, write] : writers) {
    SCOPED_TRACE(call);
    try {
      write();
      // This records a failure without throwing, so the handler below does not take it for the
      // expected error.
      ADD_FAILURE() << "saved";
    } catch (...) {
      EXPECT_EQ(vault_calls::describe_failure(std::current_exception()).code, "save_too_large");
    }
    EXPECT_EQ(read_file(file("/db")), before);
    EXPECT_EQ(test_support::names_in(context.storage.base()), names_before);
  }
  // What fits is saved, and read again.
  EXPECT_NE(vault_calls::create_entry(context, "/db", "p", R"({"entry_name": "small"})").find("success"),
            std::string::npos);
  // Neither "more" nor "remote" is listed, so nothing of the refused writes came in with the later
  // save.
  EXPECT_EQ(vault_calls::fetch_entries(context, "/db", "p"), R"({"data": ["local", "small"], "status": "success"})");
}

TEST_F(SavingCalls, OnlyRegularFilesAreReadOrReplaced) {
  SKIP_ON_WINDOWS("Wine creates no symbolic links, and there is no /dev/zero");
  // The device never reaches an end of file, so a read that followed the link without checking the
  // file's kind would not finish by itself.
  fs::create_symlink("/dev/zero", file("/zero"));
  EXPECT_THROW((void)vault_calls::fetch_encrypted(context, "/zero"), vault_storage::NotRegularFile);
  // The same refusal takes another form in each call: fetchEncrypted throws, readData gives an
  // empty string and checkKey gives false.
  EXPECT_EQ(vault_calls::read_data(context, "/zero", "p"), "");
  EXPECT_FALSE(vault_calls::check_key(context, "/zero", "p"));
  for (const auto& [call, write] : writers()) {
    SCOPED_TRACE(call);
    // A writer may throw NotRegularFile or return without an exception; any other exception fails
    // the test. What counts is the state checked after it.
    try {
      write("/zero");
    } catch (const vault_storage::NotRegularFile&) {
    }
    // This looks at the link and not at its target: a save that renamed a new file over the name
    // would leave a regular file here.
    EXPECT_TRUE(fs::is_symlink(file("/zero")));
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
  }
  EXPECT_EQ(vault_calls::describe_failure(std::make_exception_ptr(
                vault_storage::NotRegularFile("open", "/dev/zero"))).code,
            "not_regular_file");
}

}  // namespace
