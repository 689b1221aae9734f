// A save sealed and written on one thread while its text is written on
// another: the file holds exactly the one-shot seal of the text, the text
// stays whole, and a failure on either side leaves the old file and goes up.
#include <gtest/gtest.h>

#include <sodium.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "storage/native_file_system.hpp"
#include "storage/sealed_file.hpp"
#include "storage/text_pipe.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"
#include "support/quick_keys.hpp"
#include "support/temp_dir.hpp"
#include "support/varied_bytes.hpp"

namespace {

namespace fs = std::filesystem;
using vault_storage::TextPipe;

using test_support::varied_bytes;

// Runs of 1 to 300 bytes and single bytes, as the document writer writes.
void write_in_runs(std::string_view text, TextPipe& out) {
  for (std::size_t at = 0, run = 1; at < text.size(); run = run % 300 + 37) {
    if (run % 2 == 0) {
      out.push_back(text[at]);
      at += 1;
    } else {
      const std::size_t taken = std::min(run, text.size() - at);
      out.append(text.data() + at, taken);
      at += taken;
    }
  }
}

std::size_t files_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class PipelinedSave : public testing::Test {
 protected:
  PipelinedSave() { file.seal_and_write("the old text", key); }

  test_support::TempDir dir;
  const fs::path path = dir / "file.tpdb";
  const vault_storage::SealedFile file{path, vault_storage::native_file_system()};
  const vault_storage::DerivedKey key = test_support::fixed_key(5, "salt-of-the-key!");
};

struct Shape {
  std::size_t text;
  std::size_t room;
  std::size_t piece;
};

// Texts that fit their room and texts that outgrow it while pieces are
// read, cut into pieces on and off the cipher's blocks.
TEST_F(PipelinedSave, WritesTheOneShotSealOfTheTextUnderItsNonce) {
  for (const Shape shape : {Shape{0, 16, 64}, Shape{1000, 4096, 64}, Shape{70'001, 100, 100},
                            Shape{300'000, 1'000, 4096}, Shape{1'000'000, 2'000'000, 65'536}}) {
    SCOPED_TRACE(std::to_string(shape.text) + " bytes in " + std::to_string(shape.room) +
                 ", pieces of " + std::to_string(shape.piece));
    const std::string plaintext = varied_bytes(shape.text);
    TextPipe text(shape.room, shape.piece);
    std::size_t whole_when_then_ran = 0;
    const std::string header = file.lock_for_change().seal_and_write(
        text, [&](TextPipe& out) { write_in_runs(plaintext, out); },
        [&] { whole_when_then_ran = text.text().size(); }, key);

    EXPECT_EQ(text.text().view(), plaintext);
    EXPECT_EQ(whole_when_then_ran, plaintext.size());
    const std::string bytes = test_support::read_file(path);
    ASSERT_EQ(bytes.size(), vault_storage::smallest_sealed_file + plaintext.size());
    EXPECT_EQ(header, bytes.substr(0, vault_storage::sealed_header_size));
    EXPECT_EQ(bytes.substr(0, vault_storage::body_offset), "TPDB001" + std::string(key.salt()));
    // The one-shot seal under the nonce the save drew.
    const unsigned char* nonce = reinterpret_cast<const unsigned char*>(bytes.data()) + vault_storage::body_offset;
    std::string one_shot(plaintext.size() + vault_storage::tag_size, '\0');
    unsigned long long sealed_size = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(one_shot.data()), &sealed_size,
        reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(), nullptr, 0,
        nullptr, nonce, key.key());
    EXPECT_EQ(bytes.substr(vault_storage::sealed_header_size), one_shot);
  }
}

TEST_F(PipelinedSave, AWriterThatFailsLeavesTheOldFileAndItsFailureGoesUp) {
  const std::string plaintext = varied_bytes(500'000);
  TextPipe text(1'000, 4096);
  bool then_ran = false;
  try {
    file.lock_for_change().seal_and_write(
        text,
        [&](TextPipe& out) {
          write_in_runs(std::string_view(plaintext).substr(0, 200'000), out);
          throw std::invalid_argument("the writer's own failure");
        },
        [&] { then_ran = true; }, key);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::invalid_argument& failure) {
    EXPECT_STREQ(failure.what(), "the writer's own failure");
  }
  EXPECT_FALSE(then_ran);
  EXPECT_EQ(file.read_and_open(key).view(), "the old text");
  EXPECT_EQ(files_in(dir.path()), 1u);
}

// The save fails at each of its steps while the text is written (or once it
// is whole): the writer is stopped or ends, the save's failure goes up and
// the old file stays.
TEST_F(PipelinedSave, ASaveThatFailsAtAnyStepLeavesTheOldFileAndItsFailureGoesUp) {
  const std::string plaintext = varied_bytes(2'000'000);
  for (const char* step : {"create_temporary", "write", "fsync", "rename"}) {
    SCOPED_TRACE(step);
    const test_support::FailingFileSystem failing(step, EIO);
    const vault_storage::SealedFile failing_file(path, failing);
    TextPipe text(plaintext.size(), 4096);
    try {
      failing_file.lock_for_change().seal_and_write(
          text, [&](TextPipe& out) { write_in_runs(plaintext, out); }, [] {}, key);
      ADD_FAILURE() << "nothing thrown";
    } catch (const vault_storage::FileError& failure) {
      EXPECT_EQ(failure.operation(), step);
      EXPECT_EQ(failure.code().value(), EIO);
    }
    EXPECT_EQ(file.read_and_open(key).view(), "the old text");
    EXPECT_EQ(files_in(dir.path()), 1u);
  }
  // Stopped halfway, at the piece that passes the largest file a save may leave.
  const vault_storage::SealedFile bounded(
      path, vault_storage::SaveRules{&vault_storage::native_file_system(), {}, {}, 1'000'000});
  TextPipe text(plaintext.size(), 4096);
  EXPECT_THROW(bounded.lock_for_change().seal_and_write(
                   text, [&](TextPipe& out) { write_in_runs(plaintext, out); }, [] {}, key),
               vault_storage::SaveTooLarge);
  EXPECT_EQ(file.read_and_open(key).view(), "the old text");
  EXPECT_EQ(files_in(dir.path()), 1u);
}

}  // namespace
