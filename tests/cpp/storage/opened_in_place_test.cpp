// Sealed bodies opened where they lie: the same plaintext as the opening into
// a buffer of its own, nothing decrypted unless the tag verifies, and the
// file's bytes read with room behind them for a parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/bounded_read.hpp"
#include "storage/native_file_system.hpp"
#include "storage/sealed_file.hpp"
#include "storage/sealing.hpp"
#include "storage/side_by_side.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"
#include "support/quick_keys.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::fixed_key;
using vault_storage::open_sealed_body;
using vault_storage::open_sealed_body_in_place;

// Bytes that differ from one offset to the next, so that a block decrypted
// with the key stream of another shows.
std::string plaintext_of(std::size_t size) {
  // Without the index / 251 term the bytes would repeat every 256: index * 7 is 1792 at offset
  // 256, a 0 byte like offset 0, and the added 1 tells the two apart.
  std::string text(size, '\0');
  for (std::size_t index = 0; index < size; ++index) text[index] = static_cast<char>(index * 7 + index / 251);
  return text;
}

// Below, at and above the size from which three threads open, and sizes off
// the cipher's 64-byte blocks and off thirds of it.
const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 1000, (1u << 20) - 1, 1u << 20,
                                        (1u << 20) + 1, 3 * (1u << 20) + 100};

class OpenedInPlace : public testing::Test {
 protected:
  const vault_storage::DerivedKey key = fixed_key(3);
  const vault_storage::DerivedKey other_key = fixed_key(4);
};

TEST_F(OpenedInPlace, GivesThePlaintextOfTheOpeningIntoABufferOfItsOwn) {
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string plaintext = plaintext_of(size);
    std::string body = vault_storage::seal_into(std::string(), plaintext, key);
    // Has to come first: the opening in place on the next line overwrites the ciphertext in body.
    ASSERT_EQ(open_sealed_body(body, key).view(), plaintext);
    ASSERT_TRUE(open_sealed_body_in_place(body.data(), body.size(), key));
    // The plaintext takes the place of the ciphertext, so it starts behind the nonce. For 1000
    // bytes of text the body has 24 + 1000 + 16 = 1040, and opened_size leaves out nonce and tag.
    EXPECT_EQ(body.substr(vault_storage::nonce_size, vault_storage::opened_size(body.size())), plaintext);
  }
}

// A refusal has to leave every byte alone, nonce and tag included, so that the same memory can
// still be tried under another key.
TEST_F(OpenedInPlace, DecryptsNothingWhenTheTagDoesNotVerify) {
  for (const std::size_t size : {std::size_t{100}, std::size_t{(1u << 20) + 100}}) {
    const std::string sealed = vault_storage::seal_into(std::string(), plaintext_of(size), key);
    struct Damage {
      const char* label;
      std::size_t flipped_at;  // sealed.size() for none
      bool other_key;
    };
    // For the 100-byte text the body has 140 bytes, so the last ciphertext byte is at 140 - 16 - 1
    // = 123 and the last tag byte at 139.
    for (const Damage damage : {Damage{"other key", sealed.size(), true},
                                Damage{"nonce", 3, false},
                                Damage{"first ciphertext byte", vault_storage::nonce_size, false},
                                Damage{"last ciphertext byte", sealed.size() - vault_storage::tag_size - 1, false},
                                Damage{"tag", sealed.size() - 1, false}}) {
      SCOPED_TRACE(std::to_string(size) + ", " + damage.label);
      std::string body = sealed;
      // The wrong-key case has flipped_at equal to the size, so nothing is flipped and only the
      // key differs.
      if (damage.flipped_at < body.size()) body[damage.flipped_at] ^= 0x20;
      const std::string before = body;
      EXPECT_FALSE(open_sealed_body_in_place(body.data(), body.size(), damage.other_key ? other_key : key));
      EXPECT_EQ(body, before);
    }
  }
}

TEST_F(OpenedInPlace, RefusesBodiesTooShortForANonceAndATag) {
  // 23 is one byte short of the nonce, 24 a nonce with nothing behind it, and 39 one byte short of
  // nonce and tag together. These throw, whereas a long enough body whose tag fails gives false.
  for (const std::size_t size : {0, 1, 23, 24, 39}) {
    SCOPED_TRACE(size);
    std::string body(size, 'b');
    EXPECT_THROW((void)open_sealed_body_in_place(body.data(), body.size(), key),
                 vault_storage::InvalidSealedData);
  }
}

TEST_F(OpenedInPlace, FileBytesReadWholeOpenWithRoomForAParserBehind) {
  const test_support::TempDir dir;
  const vault_storage::SealedFile file(dir / "file.tpdb", vault_storage::native_file_system());
  for (const std::size_t size : {std::size_t{0}, std::size_t{5000}, std::size_t{(1u << 20) + 3}}) {
    SCOPED_TRACE(size);
    const std::string plaintext = plaintext_of(size);
    file.seal_and_write(plaintext, key);
    const vault_storage::OpenedFileBytes opened(file.read(), key);
    EXPECT_EQ(opened.plaintext(), plaintext);
    // The text is opened inside the buffer of the read, so behind it lie the 16 bytes of the tag
    // and then the spare room that the read added.
    EXPECT_GE(opened.readable_behind(), vault_storage::tag_size + vault_storage::read_spare_capacity);
    const vault_storage::OpenedFileBytes not_opened(file.read(), other_key);
    EXPECT_EQ(not_opened.plaintext(), "");
    EXPECT_EQ(not_opened.readable_behind(), 0u);
  }
}

TEST_F(OpenedInPlace, FileBytesOfAnyOriginOpenWithTheirTagBehind) {
  const std::string plaintext = plaintext_of(300);
  std::string bytes = std::string(vault_storage::body_offset, 'h') +
                      vault_storage::seal_into(std::string(), plaintext, key);
  // Asks the string to give up its spare capacity, so that the bytes come without the room a file
  // read adds. Only the tag is then promised behind the text.
  bytes.shrink_to_fit();
  const vault_storage::OpenedFileBytes opened(vault_storage::SealedFileBytes(vault_storage::ReadBuffer(bytes)), key);
  EXPECT_EQ(opened.plaintext(), plaintext);
  EXPECT_GE(opened.readable_behind(), vault_storage::tag_size);
  // 40 bytes less the 23 in front of the body leave 17, too few for the 40 that nonce and tag
  // take.
  EXPECT_THROW(vault_storage::OpenedFileBytes(vault_storage::SealedFileBytes(vault_storage::ReadBuffer(bytes.substr(0, 40))), key),
               vault_storage::InvalidSealedData);
}

}  // namespace

// Whole reads into memory that is not filled first: every byte kept is one
// the file gave, whatever its size did meanwhile, and the room a parser reads
// ahead into is written.
TEST(BoundedRead, KeepsTheBytesOfAFileThatChangedSizeWithZerosBehind) {
  struct Case {
    const char* label;
    std::size_t expected;
    std::size_t actual;
    std::size_t max_bytes;
  };
  // With 10 expected and 20000 there, the buffer has to grow; with 5000 expected and 100 there,
  // only 100 bytes may be kept; with a bound of 3000 on 5000 bytes, the first 3000 stay.
  for (const Case read : {Case{"as expected", 3000, 3000, 100000}, Case{"grown", 10, 20000, 100000},
                          Case{"shrunk", 5000, 100, 100000}, Case{"grown past the bound", 10, 5000, 3000},
                          Case{"empty", 0, 0, 100000}}) {
    SCOPED_TRACE(read.label);
    const std::string file = plaintext_of(read.actual);
    std::size_t offset = 0;
    // At most 1000 bytes a read, so that growing buffers take several.
    const vault_storage::ReadBuffer bytes =
        vault_storage::read_bounded(read.max_bytes, read.expected, [&](char* into, std::size_t room) {
          const std::size_t count = std::min({room, file.size() - offset, std::size_t{1000}});
          file.copy(into, count, offset);
          offset += count;
          return count;
        });
    EXPECT_EQ(bytes, std::string_view(file).substr(0, read.max_bytes));
    // Clamped to the capacity, since the cases that changed size need not have the full spare room
    // and a view past the allocation would be undefined.
    const std::size_t behind = std::min(bytes.capacity() - bytes.size(), vault_storage::read_spare_capacity);
    EXPECT_EQ(std::string_view(bytes.data() + bytes.size(), behind), std::string(behind, '\0'));
    // Full spare room is demanded only where the expected size was right, here the 3000-byte and
    // the empty file.
    if (read.expected == read.actual) {
      EXPECT_GE(bytes.capacity() - bytes.size(), vault_storage::read_spare_capacity);
    }
  }
}

// Bodies opened while they are read: the tag over each piece as it lands and
// the decryption behind it, settled only for a read that ends at the size
// the file had when it was opened. A file's bytes, read in pieces from
// source, with change applied once the first piece has landed.
namespace {

using vault_storage::BodyOpening;

// The buffer holds plaintext only when outcome is opened; for the other outcomes it holds the
// bytes as they were read.
struct FollowedRead {
  vault_storage::ReadBuffer bytes;
  BodyOpening::Outcome outcome = BodyOpening::Outcome::unsettled;
};

// Both halves share one BodyOpening: the read reports its pieces to it and follow works on them.
// source is a reference because change alters it in mid-read and callers compare the result with
// what it became.
FollowedRead read_while_opening(std::string& source, const vault_storage::DerivedKey& key,
                                std::function<void(std::string&)> change,
                                std::size_t largest = 1u << 30) {
  BodyOpening opening(key, vault_storage::body_offset, largest);
  // Taken before change can run, so a source that grows or shrinks later ends at another size than
  // the one expected.
  const std::size_t expected = source.size();
  std::size_t offset = 0;
  vault_storage::ReadBuffer bytes = vault_storage::side_by_side(
      [&] {
        // The limit is one byte above largest so that an overlong file shows: with largest = size
        // - 1 the whole file is still read, and it exceeds largest.
        return vault_storage::read_bounded(
            largest + 1, expected,
            [&](char* into, std::size_t room) {
              // The exchange empties change before the call, so it runs once. It comes ahead of
              // the copy, so this read and later ones see the altered source while the bytes
              // already read are the old ones.
              if (offset >= vault_storage::read_piece_size && change) std::exchange(change, nullptr)(source);
              const std::size_t count = std::min(room, source.size() - std::min(offset, source.size()));
              source.copy(into, count, offset);
              offset += count;
              return count;
            },
            &opening);
      },
      [&] { opening.follow(); });
  // Asked after both halves are done and before the buffer is moved from. It is given the memory
  // itself, as a read that does not verify must end up holding its ciphertext.
  const BodyOpening::Outcome outcome = opening.outcome(bytes.data(), bytes.size());
  return {std::move(bytes), outcome};
}

// Three verdicts are told apart: opened for a read of the expected size that verifies, refused for
// one of that size whose tag does not match, and unsettled when the size differs.
TEST_F(OpenedInPlace, WhileReadOpensOnlyAWholeReadThatVerifiesAndLeavesAnyOtherAsRead) {
  using Outcome = BodyOpening::Outcome;
  const std::string plaintext = plaintext_of(5 * (1u << 20) / 2 + 77);
  const std::string file = std::string(vault_storage::body_offset, 'h') +
                           vault_storage::seal_into(std::string(), plaintext, key);
  const std::size_t message_at = vault_storage::body_offset + vault_storage::nonce_size;
  const auto flip_at = [](std::size_t at) {
    return [at](std::string& bytes) { bytes[at] ^= 0x10; };
  };
  struct Case {
    const char* label;
    std::function<void(std::string&)> change;  // once the first piece has landed
    bool other_key;
    Outcome outcome;
  };
  // The file has 23 + 24 + 2621517 + 16 = 2621580 bytes. Losing the last one leaves the ciphertext
  // complete and only the tag short, which still counts as a changed size and not as a refusal.
  const Case cases[] = {
      {"as written", nullptr, false, Outcome::opened},
      {"under another key", nullptr, true, Outcome::refused},
      {"a byte flipped in a piece not read yet", flip_at((2u << 20) + 5), false, Outcome::refused},
      {"the last ciphertext byte flipped", flip_at(file.size() - vault_storage::tag_size - 1), false,
       Outcome::refused},
      {"the tag flipped", flip_at(file.size() - 1), false, Outcome::refused},
      {"grown", [](std::string& bytes) { bytes += "more"; }, false, Outcome::unsettled},
      {"shrunk", [](std::string& bytes) { bytes.resize(bytes.size() - 1000); }, false, Outcome::unsettled},
      {"shrunk into its tag", [](std::string& bytes) { bytes.resize(bytes.size() - 1); }, false,
       Outcome::unsettled},
  };
  for (const Case& read : cases) {
    SCOPED_TRACE(read.label);
    std::string source = file;
    const FollowedRead followed = read_while_opening(source, read.other_key ? other_key : key, read.change);
    EXPECT_EQ(followed.outcome, read.outcome);
    if (read.outcome == Outcome::opened) {
      EXPECT_EQ(followed.bytes.view().substr(message_at, plaintext.size()), plaintext);
      EXPECT_EQ(followed.bytes.view().substr(0, message_at), source.substr(0, message_at));
    } else {
      // Nothing decrypted stays: the bytes are the file's as it was read.
      EXPECT_EQ(followed.bytes, source);
    }
  }
}

TEST_F(OpenedInPlace, WhileReadGivesAnOpenedBodyItsCiphertextBackAndOpensOnlyUnderItsKey) {
  const std::string file = std::string(vault_storage::body_offset, 'h') +
                           vault_storage::seal_into(std::string(), plaintext_of(3u << 20), key);
  std::string source = file;
  // Kept here instead of inside read_while_opening, which returns only the outcome, because the
  // opening is questioned further after the read.
  BodyOpening opening(key, vault_storage::body_offset, 1u << 30);
  vault_storage::ReadBuffer bytes = vault_storage::side_by_side(
      [&] {
        std::size_t offset = 0;
        return vault_storage::read_bounded(
            1u << 30, source.size(),
            [&](char* into, std::size_t room) {
              const std::size_t count = std::min(room, source.size() - offset);
              source.copy(into, count, offset);
              offset += count;
              return count;
            },
            &opening);
      },
      [&] { opening.follow(); });
  ASSERT_EQ(opening.outcome(bytes.data(), bytes.size()), BodyOpening::Outcome::opened);
  EXPECT_TRUE(opening.opened_under(key));
  EXPECT_FALSE(opening.opened_under(other_key));
  // Turns the plaintext in the buffer back into the ciphertext that was read. From then on the
  // opening must no longer report an opened body, hence unsettled below.
  opening.close_again(bytes.data());
  EXPECT_EQ(bytes, file);
  EXPECT_EQ(opening.outcome(bytes.data(), bytes.size()), BodyOpening::Outcome::unsettled);
}

TEST_F(OpenedInPlace, WhileReadLeavesAFailedOrOverlongReadUnopened) {
  std::string source = std::string(vault_storage::body_offset, 'h') +
                       vault_storage::seal_into(std::string(), plaintext_of(3u << 20), key);
  const std::string file = source;
  // The exception starts in the reading half and must reach the caller with its type kept. It is
  // thrown before source is touched, so the next read can use the same bytes.
  EXPECT_THROW(read_while_opening(source, key, [](std::string&) { throw std::runtime_error("the disk"); }),
               std::runtime_error);
  // A read longer than the largest file fails after it: nothing is opened in it.
  const FollowedRead overlong = read_while_opening(source, key, nullptr, file.size() - 1);
  EXPECT_EQ(overlong.outcome, BodyOpening::Outcome::unsettled);
  EXPECT_EQ(overlong.bytes, file);
}

}  // namespace

// The same through the file systems: a real file changed on disk while it is
// read opens to what a read of it as it now is opens to.
namespace {

// Applies change once the first piece of a whole read has landed.
class ChangedWhileRead : public test_support::FailingFileSystem {
 public:
  explicit ChangedWhileRead(std::function<void()> change, std::string step = "none")
      : FailingFileSystem(std::move(step)), change_(std::move(change)) {}
  vault_storage::ReadBuffer read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                      vault_storage::ReadFollower* follower = nullptr) const override {
    Changing changing(follower, change_);
    return FailingFileSystem::read_file(path, max_bytes, &changing);
  }

 private:
  struct Changing final : vault_storage::ReadFollower {
    Changing(vault_storage::ReadFollower* follower, std::function<void()>& change)
        : follower(follower), change(change) {}
    void landed(char* bytes, std::size_t size, std::size_t whole) override {
      // The wrapped follower hears of the piece before the file changes. It may be null, as the
      // default argument of read_file allows.
      if (follower) follower->landed(bytes, size, whole);
      // change refers to change_ of the file system, so emptying it here allows one change per
      // ChangedWhileRead object, however many reads follow.
      if (change) std::exchange(change, nullptr)();
    }
    void read_ended(bool whole_read) noexcept override {
      if (follower) follower->read_ended(whole_read);
    }
    vault_storage::ReadFollower* follower;
    std::function<void()>& change;
  };
  // mutable because read_file is const and yet has to use the change up.
  mutable std::function<void()> change_;
};

TEST_F(OpenedInPlace, FileBytesOpenedWhileReadOpenAsTheFileAsItNowIs) {
  const test_support::TempDir dir;
  const std::filesystem::path path = dir / "file.tpdb";
  const std::string plaintext = plaintext_of(5u << 20 >> 1);
  vault_storage::SealedFile(path, vault_storage::native_file_system()).seal_and_write(plaintext, key);
  const std::string good = test_support::read_file(path);
  // Opening for both in and out keeps the file's length and other bytes; the one byte overwritten,
  // at offset 2097152, lies inside the 2.5 MiB of ciphertext.
  const auto flip_ahead = [&] {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff{2} << 20);
    file.put('\x5a');
  };
  struct Case {
    const char* label;
    std::function<void()> change;
    const char* step;
  };
  const Case cases[] = {
      {"as written", nullptr, "none"},
      {"a byte changed ahead of the read", flip_ahead, "none"},
      {"grown", [&] { std::ofstream(path, std::ios::app | std::ios::binary) << "more"; }, "none"},
      {"shrunk", [&] { std::filesystem::resize_file(path, good.size() - 5000); }, "none"},
      {"a read step failed", nullptr, "read_midway"},
  };
  for (const Case& read : cases) {
    SCOPED_TRACE(read.label);
    test_support::write_file(path, good);
    const ChangedWhileRead files(read.change, read.step);
    const vault_storage::SealedFile file(path, files);
    // A failed read must surface as a FileError and not as an empty text, which would look the
    // same as a wrong key.
    if (std::string_view(read.step) == "read_midway") {
      try {
        (void)file.read(key);
        ADD_FAILURE() << "the read did not fail";
      } catch (const vault_storage::FileError& error) {
        EXPECT_EQ(error.operation(), "read");
      }
      continue;
    }
    const vault_storage::OpenedFileBytes opened = file.read(key).open(key);
    // Reads the file again after the change and opens it only then, which gives the answer that
    // the opening during the read has to match.
    const vault_storage::OpenedFileBytes as_it_is(
        vault_storage::SealedFileBytes(vault_storage::ReadBuffer(test_support::read_file(path))), key);
    EXPECT_EQ(opened.plaintext(), as_it_is.plaintext());
    // Guards against two empty texts passing as equal for the intact file: the text is empty
    // exactly in the cases that changed the file.
    EXPECT_EQ(opened.plaintext().empty(), read.change != nullptr);
  }
  // An opening under one key is no answer for another, and leaves the bytes
  // for it as they were read.
  test_support::write_file(path, good);
  const vault_storage::SealedFile file(path, vault_storage::native_file_system());
  EXPECT_EQ(file.read(other_key).open(key).plaintext(), plaintext);
  EXPECT_EQ(file.read(key).open(other_key).plaintext(), "");
}

}  // namespace
