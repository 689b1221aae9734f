/*
 * Checks the sealed file format and its reading and writing against real files in a temporary
 * directory. Tests either save through SealedFile and inspect the raw bytes, or write raw bytes
 * and see what the reading methods make of them. Two styles of failure are pinned down: read_salt,
 * holds_sealed_body and read_and_open answer empty or false for missing and short files, while
 * read_sealed and the file system's read_file throw. A failing file system stands in where a step
 * has to break, and the last tests count key derivations when opening with a passphrase.
 */
#include "storage/sealed_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "storage/native_file_system.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"
#include "support/platform.hpp"
#include "support/quick_keys.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::fixed_key;
using test_support::read_file;
using test_support::write_file;
using vault_storage::FileError;
using vault_storage::SealedFile;

// Bytes 0, 1, 2, ... (mod 256), so that every offset is recognisable.
std::string counting_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<char>(index);
  return bytes;
}

// The FileError that action throws; fails the test when it throws none.
template <class Action>
FileError file_error_of(Action action) {
  try {
    action();
  } catch (const FileError& error) {
    return error;
  }
  // ADD_FAILURE records the failure without leaving the function, so a value is still needed; its
  // operation "none" equals none that the tests expect.
  ADD_FAILURE() << "no FileError";
  return FileError("none", 0, "");
}

const vault_storage::FileSystem& files = vault_storage::native_file_system();

// The order of the members matters: path is built from dir and file from path, and members are
// initialised as declared. The salt has exactly the 16 bytes that the layout holds.
class SealedFileTest : public testing::Test {
 protected:
  test_support::TempDir dir;
  const fs::path path = dir / "file.tpdb";
  const SealedFile file{path, files};
  const vault_storage::DerivedKey key = fixed_key(7, "salt-of-the-key!");
};

TEST_F(SealedFileTest, LayoutIsMagicSaltNonceCiphertext) {
  for (const std::size_t size : {0, 1, 100, 5000}) {
    SCOPED_TRACE(size);
    const std::string plaintext = counting_bytes(size);
    file.seal_and_write(plaintext, key);
    const std::string bytes = read_file(path);
    // 63 is 7 of magic, 16 of salt, 24 of nonce and 16 of tag, so the salt starts at 7, the body
    // at 23 and the ciphertext at 47. The numbers are written out so that a changed constant in
    // the library shows here.
    ASSERT_EQ(bytes.size(), 63 + size);
    EXPECT_EQ(bytes.substr(0, 7), "TPDB001");
    EXPECT_EQ(bytes.substr(7, 16), key.salt());
    EXPECT_EQ(file.read_salt(), key.salt());
    const vault_storage::SealedData sealed = file.read_sealed();
    EXPECT_EQ(vault_storage::join_sealed_body(sealed), bytes.substr(23));
    EXPECT_EQ(file.read_and_open(key).view(), plaintext);
  }
}

TEST_F(SealedFileTest, SavingAgainChangesOnlyNonceAndCiphertext) {
  file.seal_and_write("same plaintext", key);
  const std::string first = read_file(path);
  file.seal_and_write("same plaintext", key);
  const std::string second = read_file(path);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first.substr(0, 23), second.substr(0, 23));
  // Each save must draw a new nonce, as two texts under one key and nonce would share their key
  // stream. The same text therefore gives other ciphertext as well.
  EXPECT_NE(first.substr(23, 24), second.substr(23, 24));
  EXPECT_NE(first.substr(47), second.substr(47));
}

// What a holder of the file's document compares: a save answers the 47
// bytes it wrote, and the file it leaves is another file than the one before.
TEST_F(SealedFileTest, ASaveAnswersItsHeaderAndLeavesAnotherFile) {
  file.seal_and_write("first", key);
  const vault_storage::FileStatus before = file.status();
  const std::string one_shot = file.lock_for_change().seal_and_write("second", key);
  EXPECT_EQ(one_shot, read_file(path).substr(0, vault_storage::sealed_header_size));
  EXPECT_EQ(file.read_sealed_header(), one_shot);
  const vault_storage::FileStatus after = file.status();
  // A save puts a new file in place of the old one instead of rewriting it, so the pair of device
  // and file number tells a holder that the content was replaced.
  EXPECT_TRUE(before.device != after.device || before.file != after.file);
  EXPECT_EQ(after.size, read_file(path).size());

  vault_storage::LockedSealedFile locked = file.lock_for_change();
  EXPECT_EQ(locked.read_sealed_header(), one_shot);
  // The streaming form takes a callback that appends the text piece by piece, and answers the same
  // kind of header as the one-shot form.
  const std::string streamed = locked.seal_and_write(
      [](vault_storage::SealingWriter& text) { text.append("third", 5); }, key);
  EXPECT_EQ(streamed, read_file(path).substr(0, vault_storage::sealed_header_size));
  // Magic and salt are the same in both headers, so only the part from the nonce on can show that
  // this was another save.
  EXPECT_NE(streamed.substr(vault_storage::body_offset), one_shot.substr(vault_storage::body_offset));
}

TEST_F(SealedFileTest, EmptyPlaintextMakesTheSmallestFile) {
  file.seal_and_write("", key);
  EXPECT_EQ(fs::file_size(path), vault_storage::smallest_sealed_file);
  EXPECT_TRUE(file.holds_sealed_body());
  // A wrong key gives the empty text too, so this view alone cannot tell an empty document from a
  // refusal.
  EXPECT_EQ(file.read_and_open(key).view(), "");
}

TEST_F(SealedFileTest, MagicIsNeverExamined) {
  file.seal_and_write("still readable", key);
  std::string bytes = read_file(path);
  // The s suffix keeps the zero bytes. As a plain C string the replacement would end after four
  // characters, shorten the file by three and shift the salt.
  bytes.replace(0, 7, "XXXX\0\0X"s);
  write_file(path, bytes);
  EXPECT_EQ(file.read_salt(), key.salt());
  EXPECT_EQ(file.read_and_open(key).view(), "still readable");
}

TEST_F(SealedFileTest, WrongKeyOrDamageOpensToTheEmptyText) {
  file.seal_and_write("plaintext", key);
  EXPECT_EQ(file.read_and_open(fixed_key(8, key.salt())).view(), "");
  std::string bytes = read_file(path);
  // The last byte of the file belongs to the tag, so the ciphertext is intact and the tag check
  // alone has to refuse.
  bytes.back() = static_cast<char>(bytes.back() ^ 1);
  write_file(path, bytes);
  EXPECT_EQ(file.read_and_open(key).view(), "");
}

TEST_F(SealedFileTest, WritingCreatesMissingDirectoriesAndReplacesOldContent) {
  const SealedFile nested(dir / "x" / "y" / "db", files);
  nested.seal_and_write("first", key);
  // Much longer than the next save, so anything left over from it would show in the size, which
  // has to be 63 + 6 = 69.
  write_file(nested.path(), std::string(10000, 'z'));
  nested.seal_and_write("second", key);
  EXPECT_EQ(fs::file_size(nested.path()), 63 + 6u);
  EXPECT_EQ(nested.read_and_open(key).view(), "second");
}

TEST_F(SealedFileTest, FailedWriteKeepsThePreviousFile) {
  file.seal_and_write("previous", key);
  const std::string previous = read_file(path);
  const test_support::FailingFileSystem failing("rename", EIO);
  const SealedFile same_file(path, failing);
  EXPECT_EQ(file_error_of([&] { same_file.seal_and_write("next", key); }).operation(), "rename");
  EXPECT_EQ(read_file(path), previous);
}

TEST_F(SealedFileTest, SealedFileIsWrittenWithTheSaltAsGiven) {
  const vault_storage::SealedData sealed{"ciphertext-with-tag", std::string(24, 'n')};
  // Neither encrypts nor checks: a salt of 5 bytes goes in unpadded, and the nonce then starts at
  // 12 instead of 23.
  vault_storage::write_sealed_file(path, sealed, "short", files);
  EXPECT_EQ(read_file(path), "TPDB001short" + std::string(24, 'n') + "ciphertext-with-tag");
}

TEST_F(SealedFileTest, ReadSaltGivesWhatTheFileHasAndNeverThrows) {
  const struct {
    std::size_t file_size;
    std::size_t salt_size;
  } cases[] = {{0, 0}, {7, 0}, {10, 3}, {22, 15}, {23, 16}, {100, 16}};
  for (const auto& [file_size, salt_size] : cases) {
    SCOPED_TRACE(file_size);
    write_file(path, counting_bytes(file_size));
    // A file cut inside the salt gives the part that is there: 10 bytes hold the salt bytes at
    // offsets 7, 8 and 9. From 23 bytes on the answer stays at 16.
    EXPECT_EQ(file.read_salt(), counting_bytes(7 + salt_size).substr(7));
  }
  EXPECT_EQ(SealedFile(dir / "missing", files).read_salt(), "");
  EXPECT_EQ(SealedFile(dir.path(), files).read_salt(), "");
}

TEST_F(SealedFileTest, HoldsASealedBodyFromSixtyThreeBytes) {
  const struct {
    std::size_t file_size;
    bool holds;
  } cases[] = {{0, false}, {46, false}, {62, false}, {63, true}, {64, true}};
  for (const auto& [file_size, holds] : cases) {
    SCOPED_TRACE(file_size);
    // Filled with x, which is no sealed content, so the size alone decides the answer.
    write_file(path, std::string(file_size, 'x'));
    EXPECT_EQ(file.holds_sealed_body(), holds);
  }
  EXPECT_FALSE(SealedFile(dir / "missing", files).holds_sealed_body());
  EXPECT_FALSE(SealedFile(dir.path(), files).holds_sealed_body());
}

TEST_F(SealedFileTest, ReadAndOpenOfMissingOrShortFilesIsEmpty) {
  EXPECT_EQ(SealedFile(dir / "missing", files).read_and_open(key).view(), "");
  for (const std::size_t size : {10, 46, 47, 62}) {
    SCOPED_TRACE(size);
    write_file(path, std::string(size, 'x'));
    EXPECT_EQ(file.read_and_open(key).view(), "");
  }
}

TEST_F(SealedFileTest, ReadSealedOfMissingOrShortFilesThrows) {
  EXPECT_EQ(file_error_of([&] { (void)file.read_sealed(); }).code().value(), ENOENT);
  write_file(path, std::string(46, 'x'));
  EXPECT_THROW((void)file.read_sealed(), vault_storage::InvalidSealedData);
  // Exactly the header: the nonce is complete and the ciphertext empty, which read_sealed accepts.
  // Opening needs the 16 bytes of the tag as well, so read_and_open treats 47 bytes as too short.
  write_file(path, counting_bytes(47));
  const vault_storage::SealedData sealed = file.read_sealed();
  EXPECT_EQ(sealed.nonce, counting_bytes(47).substr(23));
  EXPECT_EQ(sealed.ciphertext, "");
}

TEST_F(SealedFileTest, ReadFileReadsUpToItsLimitInAnySize) {
  for (const std::size_t size : {0, 7, 8, 4095, 4096, 4097, 100000}) {
    SCOPED_TRACE(size);
    const std::string bytes = counting_bytes(size);
    write_file(path, bytes);
    EXPECT_EQ(files.read_file(path, std::string::npos), bytes);
    EXPECT_EQ(files.read_file(path, 23), bytes.substr(0, 23));
    // The condition is needed because substr throws when its start lies past the end, as 23 does
    // for the sizes 0, 7 and 8.
    EXPECT_EQ(file.read().body(), size > 23 ? bytes.substr(23) : "");
  }
}

TEST_F(SealedFileTest, ReadFileStopsOnFilesItCannotRead) {
  const FileError missing = file_error_of([&] { (void)files.read_file(dir / "missing", 10); });
  EXPECT_EQ(missing.operation(), "open");
  EXPECT_EQ(missing.code().value(), ENOENT);

  // A directory gets past the open and fails at the read, so the operation differs from that of a
  // missing file.
  const FileError directory = file_error_of([&] { (void)files.read_file(dir.path(), 10); });
  EXPECT_EQ(directory.operation(), "read");
  EXPECT_EQ(directory.code().value(), EISDIR);
}

TEST_F(SealedFileTest, ReadFileRefusesAFifoBeforeReading) {
  SKIP_ON_WINDOWS("no FIFOs in the file system");
  // A FIFO without a writer would block a reader that waits for its end; it
  // is refused before any read, as every file that is not a regular one.
  const fs::path fifo = dir / "fifo";
  ASSERT_TRUE(test_support::make_fifo(fifo));
  EXPECT_THROW((void)files.read_file(fifo, 10), vault_storage::NotRegularFile);
  EXPECT_EQ(SealedFile(fifo, files).read_salt(), "");
  EXPECT_FALSE(SealedFile(fifo, files).holds_sealed_body());
}

TEST_F(SealedFileTest, ReadsThatFailThroughTheFileSystemAreReported) {
  file.seal_and_write("text", key);
  for (const char* step : {"open", "read"}) {
    SCOPED_TRACE(step);
    const test_support::FailingFileSystem failing(step, EIO);
    const SealedFile failing_file(path, failing);
    // The same failure is reported by read_sealed and swallowed by read_salt, whose empty answer
    // does not tell a broken disk from a missing file.
    EXPECT_EQ(file_error_of([&] { (void)failing_file.read_sealed(); }).code().value(), EIO);
    EXPECT_EQ(failing_file.read_salt(), "");
  }
  const test_support::FailingFileSystem failing("exists", EIO);
  EXPECT_FALSE(SealedFile(path, failing).holds_sealed_body());
}

class OpenWithPassphrase : public SealedFileTest {
 protected:
  test_support::QuickDerivation derivation;
};

TEST_F(OpenWithPassphrase, DerivesNothingForMissingOrShortFiles) {
  const auto opened_missing =
      vault_storage::open_with_passphrase(SealedFile(dir / "missing", files), "pass", derivation);
  EXPECT_FALSE(opened_missing.key.has_value());
  EXPECT_EQ(opened_missing.plaintext.view(), "");
  // 23 bytes hold a whole salt, yet no key is derived, since a file below 63 bytes has no body
  // that the key could open.
  for (const std::size_t size : {10, 23, 62}) {
    SCOPED_TRACE(size);
    write_file(path, std::string(size, 'x'));
    const auto opened = vault_storage::open_with_passphrase(file, "pass", derivation);
    EXPECT_FALSE(opened.key.has_value());
    EXPECT_EQ(opened.plaintext.view(), "");
  }
  EXPECT_EQ(derivation.runs(), 0);
}

TEST_F(OpenWithPassphrase, DerivesOnceWithTheFileSalt) {
  // The zero byte inside the 16 shows that the salt is handled by length and not as a C string.
  const std::string salt = "sixteen salt b\0s"s;
  file.seal_and_write("opened", derivation.derive("right", salt));
  // Drops the run that sealing the file took, so the count at the end covers the two openings
  // alone.
  derivation.reset();

  const auto right = vault_storage::open_with_passphrase(file, "right", derivation);
  ASSERT_TRUE(right.key.has_value());
  EXPECT_EQ(right.key->salt(), salt);
  EXPECT_EQ(right.plaintext.view(), "opened");

  const auto wrong = vault_storage::open_with_passphrase(file, "wrong", derivation);
  // A key that is present means only that one was derived, not that it fits; here it comes with
  // the empty text.
  EXPECT_TRUE(wrong.key.has_value());
  EXPECT_EQ(wrong.plaintext.view(), "");
  EXPECT_EQ(derivation.runs(), 2);
}

}  // namespace
