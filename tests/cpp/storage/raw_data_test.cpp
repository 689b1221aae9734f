/*
 * Writes data under a passphrase and reads it back, checking the file byte by byte against its
 * layout: 7 bytes of magic, 16 of salt, 24 of nonce, then the ciphertext with its 16-byte tag, 63
 * bytes beyond the data. A write derives a key from the passphrase and a new salt; a read takes
 * the salt from the file and derives the key again. Tests that need no real key use a quick
 * derivation that counts its runs. The last two use Argon2id and call libsodium directly, once to
 * open a written file and once to build a file to be read.
 */
#include "storage/raw_data.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>

#include "storage/native_file_system.hpp"
#include "storage/sealed_file.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"
#include "support/quick_keys.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::read_file;
using test_support::write_file;
using vault_storage::read_data;
using vault_storage::write_data;

const unsigned char* bytes_of(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The key derivation, done directly with libsodium and its documented parameters.
std::array<unsigned char, 32> argon2id_key(const std::string& passphrase, const std::string& salt) {
  std::array<unsigned char, 32> key{};
  // 2 is the operations limit and 67108864 the memory limit in bytes, 64 MiB; a change to either
  // gives another key and existing files no longer open. crypto_pwhash reads 16 bytes of salt
  // whatever the string's length, so the salt must have that many. EXPECT rather than ASSERT,
  // because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(),
                          bytes_of(salt), 2, 67108864, crypto_pwhash_ALG_ARGON2ID13),
            0);
  return key;
}

class RawData : public testing::Test {
 protected:
  void SetUp() override {
    // The tests call libsodium themselves, so it must be initialised first. It returns 1 when that
    // has already happened, which is no error; only a negative result is.
    ASSERT_GE(sodium_init(), 0);
  }

  test_support::TempDir dir;
  // Declared after dir, from which it is initialised. Nothing exists at this path until a test
  // writes it.
  const fs::path path = dir / "data";
  const vault_storage::FileSystem& files = vault_storage::native_file_system();
  const vault_storage::KeyDerivation& argon2id = vault_storage::argon2id_derivation();
  // Counts its runs, so a test can show that a read gave up before the costly derivation.
  test_support::QuickDerivation derivation;
};

TEST_F(RawData, ReadsBackWhatWasWrittenWithTheSamePassphraseOnly) {
  write_data(path, "passphrase", "some text", files, derivation);
  EXPECT_EQ(read_data(path, "passphrase", files, derivation).view(), "some text");
  // A wrong passphrase is no exception: the tag does not verify and the result is the empty text.
  EXPECT_EQ(read_data(path, "other passphrase", files, derivation).view(), "");
}

TEST_F(RawData, EmptyDataMakesTheSmallestFile) {
  write_data(path, "passphrase", "", files, derivation);
  EXPECT_EQ(fs::file_size(path), vault_storage::smallest_sealed_file);
  // The same result as for a wrong passphrase or an absent file; the text alone does not tell them
  // apart.
  EXPECT_EQ(read_data(path, "passphrase", files, derivation).view(), "");
}

TEST_F(RawData, DataWithNulIsStoredWhole) {
  const std::string data = "before\0after"s;
  write_data(path, "passphrase", data, files, derivation);
  // The data has 12 bytes including the NUL, so the file has 75. Cut off at the NUL it would have
  // 69.
  EXPECT_EQ(fs::file_size(path), 63 + data.size());
  EXPECT_EQ(read_data(path, "passphrase", files, derivation).view(), data);
}

TEST_F(RawData, EveryWriteDrawsANewSalt) {
  write_data(path, "passphrase", "same data", files, derivation);
  const std::string first = read_file(path);
  EXPECT_EQ(read_data(path, "passphrase", files, derivation).view(), "same data");
  write_data(path, "passphrase", "same data", files, derivation);
  const std::string second = read_file(path);
  EXPECT_EQ(read_data(path, "passphrase", files, derivation).view(), "same data");
  // In turn the salt, the nonce, and the ciphertext with its tag. A new salt means a new key, even
  // for the same passphrase and data.
  EXPECT_NE(first.substr(7, 16), second.substr(7, 16));
  EXPECT_NE(first.substr(23, 24), second.substr(23, 24));
  EXPECT_NE(first.substr(47), second.substr(47));
}

TEST_F(RawData, WritingCreatesMissingDirectories) {
  const fs::path nested = dir / "one" / "two" / "data";
  write_data(nested, "passphrase", "nested", files, derivation);
  EXPECT_EQ(fs::file_size(nested), 63 + 6u);
}

TEST_F(RawData, FailedWriteIsReportedAndWritesNothing) {
  // Hides the fixture's files. It fails the named operation with the given error number, here the
  // step that would create "sub".
  const test_support::FailingFileSystem files("create_directories", EACCES);
  EXPECT_THROW(write_data(dir / "sub" / "data", "passphrase", "text", files, derivation),
               vault_storage::FileError);
  EXPECT_FALSE(fs::exists(dir / "sub"));
}

TEST_F(RawData, NothingThereReadsEmptyWithoutDerivingAKey) {
  write_file(dir / "plain", "a file, not a directory");
  // The four ways of finding no file: a missing name, a missing directory, a path that leads
  // through a regular file, and a directory where the file should be.
  for (const fs::path& absent : {dir / "never written", dir / "no dir" / "data",
                                 dir / "plain" / "data", dir.path()}) {
    SCOPED_TRACE(absent);
    EXPECT_EQ(read_data(absent, "passphrase", files, derivation).view(), "");
  }
  EXPECT_EQ(derivation.runs(), 0);
}

TEST_F(RawData, FailingExistenceQueryThrows) {
  // A link that names itself, so following it ends in ELOOP. Whether the file exists then stays
  // unknown, and that is reported instead of being taken for absence.
  const fs::path loop = dir / "loop";
  ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
  try {
    (void)read_data(loop, "passphrase", files, derivation);
    ADD_FAILURE() << "no FileError";
  } catch (const vault_storage::FileError& error) {
    EXPECT_EQ(error.operation(), "exists");
    EXPECT_EQ(error.code().value(), ELOOP);
  }
  EXPECT_EQ(derivation.runs(), 0);
}

TEST_F(RawData, WrittenFileOpensWithLibsodiumDirectly) {
  const std::string data = "interoperable\0data"s;
  write_data(path, "passphrase", data, files, argon2id);
  const std::string bytes = read_file(path);
  // ASSERT, since the slices below rely on these offsets: the salt at 7, the nonce at 23, the
  // ciphertext at 47.
  ASSERT_EQ(bytes.size(), 63 + data.size());
  EXPECT_EQ(bytes.substr(0, 7), "TPDB001");

  const auto key = argon2id_key("passphrase", bytes.substr(7, 16));
  const std::string nonce = bytes.substr(23, 24);
  const std::string ciphertext = bytes.substr(47);
  std::string plaintext(ciphertext.size() - 16, '\0');
  unsigned long long plaintext_size = 0;
  // The null pointer and 0 behind the ciphertext mean no additional data. Decryption succeeds, so
  // the tag covers none; mixing the magic or the salt into it would make existing files
  // unreadable.
  ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char*>(plaintext.data()), &plaintext_size, nullptr,
                bytes_of(ciphertext), ciphertext.size(), nullptr, 0, bytes_of(nonce), key.data()),
            0);
  EXPECT_EQ(plaintext_size, data.size());
  EXPECT_EQ(plaintext, data);
}

TEST_F(RawData, FileBuiltWithLibsodiumDirectlyIsRead) {
  const std::string data = "made elsewhere";
  std::string salt(16, '\0');
  std::string nonce(24, '\0');
  randombytes_buf(salt.data(), salt.size());
  randombytes_buf(nonce.data(), nonce.size());
  const auto key = argon2id_key("their passphrase", salt);
  // Encryption appends the 16-byte tag, so the 14 bytes of data need a buffer of 30.
  std::string ciphertext(data.size() + 16, '\0');
  unsigned long long ciphertext_size = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(ciphertext.data()),
                                             &ciphertext_size, bytes_of(data), data.size(), nullptr,
                                             0, nullptr, bytes_of(nonce), key.data());
  ASSERT_EQ(ciphertext_size, ciphertext.size());
  // Joined as std::string, which keeps NUL bytes that the random salt, nonce or ciphertext may
  // contain.
  write_file(path, "TPDB001" + salt + nonce + ciphertext);

  EXPECT_EQ(read_data(path, "their passphrase", files, argon2id).view(), data);
}

}  // namespace
