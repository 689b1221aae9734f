// The calls as plain C++: what scripts cannot observe directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calls/calls_fixture.hpp"
#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/password_calls.hpp"
#include "calls/raw_data_calls.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"

namespace {

using test_support::CallsTest;
using test_support::read_file;

// Runs the calls against a real storage root and checks what only C++ can see: how many keys were
// derived, which bytes are on disk, and what happens when a read or write step misbehaves. The
// tests steer the calls through the context, swapping its file system or clock for a test double
// before the call under test. Derivation counts add up across calls, so a test that needs an exact
// number either resets the counter after its setup or counts from its first call.
TEST_F(CallsTest, MissingAndShortFilesAreAnsweredWithoutDerivingAKey) {
  vault_calls::write_data(context, "/short", "p", "{}");
  // The cut file still exists, so it takes the too-short path and not the missing one, yet both
  // must give the same answers.
  std::filesystem::resize_file(file("/short"), 62);
  // Drops the derivation made by write_data above, so the zero below covers just the calls under
  // test.
  derivation.reset();
  for (const char* name : {"/missing", "/short"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(vault_calls::check_key(context, name, "p"));
    EXPECT_EQ(vault_calls::fetch_entries(context, name, "p"),
              R"({"error": "Could not access database", "status": "error", "type": "invalid"})");
    EXPECT_EQ(vault_calls::create_entry(context, name, "p", "{}"),
              R"({"error": "Could not access database", "status": "error", "type": "db_error"})");
  }
  EXPECT_EQ(vault_calls::read_data(context, "/missing", "p"), "");
  EXPECT_EQ(derivations(), 0);
  // A refused create_entry must not leave a new file behind.
  EXPECT_FALSE(std::filesystem::exists(file("/missing")));
}

TEST_F(CallsTest, EachCallThatOpensAFileDerivesOneKey) {
  ASSERT_TRUE(vault_calls::create_db(context, "/db", "p"));
  EXPECT_EQ(derivations(), 1);
  // The counts are running totals: create_entry reads, changes and rewrites the file, yet adds one
  // derivation, from 1 to 2.
  vault_calls::create_entry(context, "/db", "p", R"({"entry_name": "a"})");
  EXPECT_EQ(derivations(), 2);
  EXPECT_TRUE(vault_calls::check_key(context, "/db", "p"));
  EXPECT_EQ(derivations(), 3);
}

// A file system that, the first time more than a header is read, lets another
// writer replace it first.
class ReplacedBeforeTheRead : public test_support::FailingFileSystem {
 public:
  explicit ReplacedBeforeTheRead(std::function<void()> replace)
      : FailingFileSystem("none"), replace_(std::move(replace)) {}
  vault_storage::ReadBuffer read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                      vault_storage::ReadFollower* follower = nullptr) const override {
    if (max_bytes > vault_storage::body_offset && replace_) std::exchange(replace_, nullptr)();
    return FailingFileSystem::read_file(path, max_bytes, follower);
  }

 private:
  // Mutable because read_file is const but has to use up the callback.
  mutable std::function<void()> replace_;
};

TEST_F(CallsTest, ReadersDeriveAgainForAFileReplacedUnderANewSaltWhileTheKeyWasDerived) {
  ASSERT_TRUE(vault_calls::create_db(context, "/db", "p"));
  vault_calls::create_entry(context, "/db", "p", R"({"entry_name": "old"})");
  const std::string old_salt = vault_calls::fetch_salt(context, "/db");
  // Copied before context.files changes, so the writer keeps the ordinary file system and does not
  // trigger the replacement itself. Its derivations still land in the same counter.
  vault_calls::CallContext other = context;
  const ReplacedBeforeTheRead replacing([&] {
    ASSERT_TRUE(vault_calls::create_db(other, "/db", "p"));  // a new salt
    vault_calls::create_entry(other, "/db", "p", R"({"entry_name": "new"})");
  });
  context.files = &replacing;
  derivation.reset();
  // "new" shows that the answer comes from the replaced file, opened with a key for its own salt.
  EXPECT_EQ(vault_calls::fetch_entries(context, "/db", "p"),
            R"({"data": ["new"], "status": "success"})");
  // Two for the reader (the header's salt, then the new one), two for the writer.
  EXPECT_EQ(derivations(), 4);
  EXPECT_NE(vault_calls::fetch_salt(other, "/db"), old_salt);
}

// A file system whose whole reads leave no spare capacity behind the bytes,
// as another platform's might: bodies are then opened in place but parsed
// from a copy.
class ReadsWithoutSpareCapacity : public test_support::FailingFileSystem {
 public:
  ReadsWithoutSpareCapacity() : FailingFileSystem("none") {}
  vault_storage::ReadBuffer read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                      vault_storage::ReadFollower* follower = nullptr) const override {
    // A copy holds exactly its bytes; none is told to a follower, since the
    // bytes returned are not those read.
    (void)follower;
    return vault_storage::ReadBuffer(FailingFileSystem::read_file(path, max_bytes).view());
  }
};

TEST_F(CallsTest, ReadsWithoutRoomBehindTheBytesAnswerAsAnyOther) {
  ASSERT_TRUE(vault_calls::create_db(context, "/db", "p"));
  vault_calls::create_entry(context, "/db", "p", R"({"entry_name": "a", "password": "pw"})");
  // Captures the context by reference, so the second run goes through whichever file system is set
  // by then.
  const auto answers = [&] {
    return std::vector<std::string>{
        vault_calls::fetch_entries(context, "/db", "p"), vault_calls::fetch_entry(context, "/db", "p", "a"),
        vault_calls::check_key(context, "/db", "p") ? "opens" : "does not open",
        vault_calls::check_key(context, "/db", "q") ? "opens" : "does not open"};
  };
  const std::vector<std::string> with_room = answers();
  const ReadsWithoutSpareCapacity without_room;
  context.files = &without_room;
  EXPECT_EQ(answers(), with_room);
  // A change must also work when its read came without spare room, and the file it writes must
  // open again.
  EXPECT_EQ(vault_calls::create_entry(context, "/db", "p", R"({"entry_name": "b"})"),
            R"({"data": "b", "status": "success"})");
  EXPECT_EQ(vault_calls::fetch_entries(context, "/db", "p"), R"({"data": ["a", "b"], "status": "success"})");
}

TEST_F(CallsTest, TimesComeFromTheContextClock) {
  // Ten ticks make one microsecond: 50,000,000,000 ticks are stored as 5000000000, and a few ticks
  // more still give that number.
  test_support::StepClock late(50'000'000'000);
  context.clock = &late;
  ASSERT_TRUE(vault_calls::create_db(context, "/db", "p"));
  vault_calls::create_entry(context, "/db", "p", R"({"entry_name": "a"})");
  const std::string document = vault_calls::read_data(context, "/db", "p");
  // A handful of readings, each one tick on: all within the same microsecond.
  EXPECT_NE(document.find(R"("t": "5000000000")"), std::string::npos) << document;
  EXPECT_NE(document.find(R"("edited": "5000000000")"), std::string::npos) << document;
}

TEST_F(CallsTest, GeneratedPasswordsEndAtADrawnNul) {
  // The length argument keeps the NUL in the alphabet; a plain "\0" would make an empty string.
  // With NUL as the sole character, the first draw ends the password, whatever the length of 64.
  const std::string password = vault_calls::generate_password(64, std::string("\0", 1));
  EXPECT_EQ(password, "");
}

}  // namespace

namespace {

class CreateDbFailure : public CallsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CreateDbFailure, GivesFalseAndLeavesThePreviousDatabase) {
  ASSERT_TRUE(vault_calls::create_db(context, "/db", "old"));
  vault_calls::create_entry(context, "/db", "old", R"({"entry_name": "kept"})");
  const std::string before = read_file(file("/db"));

  const test_support::FailingFileSystem failing(GetParam(), ENOSPC);
  context.files = &failing;
  // create_db turns the failed step into false, while write_data below lets the same failure out
  // as FileError.
  EXPECT_FALSE(vault_calls::create_db(context, "/db", "new"));
  // Holds even when the last step, the rename, fails: until then the new bytes have not touched
  // the old file.
  EXPECT_EQ(read_file(file("/db")), before);

  // The failing writer is no less strict for data files: the failure is thrown.
  EXPECT_THROW(vault_calls::write_data(context, "/db", "new", "x"), vault_storage::FileError);
  EXPECT_EQ(read_file(file("/db")), before);
}

INSTANTIATE_TEST_SUITE_P(EveryWriterStep, CreateDbFailure,
                         ::testing::Values("create_directories", "create_temporary", "write",
                                           "fsync", "rename"));

}  // namespace
