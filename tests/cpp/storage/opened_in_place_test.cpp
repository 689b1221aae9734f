// Sealed bodies opened where they lie: the same plaintext as the opening into
// a buffer of its own, nothing decrypted unless the tag verifies, and the
// file's bytes read with room behind them for a parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/bounded_read.hpp"
#include "storage/native_file_system.hpp"
#include "storage/sealed_file.hpp"
#include "storage/sealing.hpp"
#include "support/quick_keys.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::fixed_key;
using vault_storage::open_sealed_body;
using vault_storage::open_sealed_body_in_place;

// Bytes that differ from one offset to the next, so that a block decrypted
// with the key stream of another shows.
std::string plaintext_of(std::size_t size) {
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
    ASSERT_EQ(open_sealed_body(body, key).view(), plaintext);
    ASSERT_TRUE(open_sealed_body_in_place(body.data(), body.size(), key));
    EXPECT_EQ(body.substr(vault_storage::nonce_size, vault_storage::opened_size(body.size())), plaintext);
  }
}

TEST_F(OpenedInPlace, DecryptsNothingWhenTheTagDoesNotVerify) {
  for (const std::size_t size : {std::size_t{100}, std::size_t{(1u << 20) + 100}}) {
    const std::string sealed = vault_storage::seal_into(std::string(), plaintext_of(size), key);
    struct Damage {
      const char* label;
      std::size_t flipped_at;  // sealed.size() for none
      bool other_key;
    };
    for (const Damage damage : {Damage{"other key", sealed.size(), true},
                                Damage{"nonce", 3, false},
                                Damage{"first ciphertext byte", vault_storage::nonce_size, false},
                                Damage{"last ciphertext byte", sealed.size() - vault_storage::tag_size - 1, false},
                                Damage{"tag", sealed.size() - 1, false}}) {
      SCOPED_TRACE(std::to_string(size) + ", " + damage.label);
      std::string body = sealed;
      if (damage.flipped_at < body.size()) body[damage.flipped_at] ^= 0x20;
      const std::string before = body;
      EXPECT_FALSE(open_sealed_body_in_place(body.data(), body.size(), damage.other_key ? other_key : key));
      EXPECT_EQ(body, before);
    }
  }
}

TEST_F(OpenedInPlace, RefusesBodiesTooShortForANonceAndATag) {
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
  bytes.shrink_to_fit();
  const vault_storage::OpenedFileBytes opened(vault_storage::SealedFileBytes(vault_storage::ReadBuffer(bytes)), key);
  EXPECT_EQ(opened.plaintext(), plaintext);
  EXPECT_GE(opened.readable_behind(), vault_storage::tag_size);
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
    const std::size_t behind = std::min(bytes.capacity() - bytes.size(), vault_storage::read_spare_capacity);
    EXPECT_EQ(std::string_view(bytes.data() + bytes.size(), behind), std::string(behind, '\0'));
    if (read.expected == read.actual) {
      EXPECT_GE(bytes.capacity() - bytes.size(), vault_storage::read_spare_capacity);
    }
  }
}
