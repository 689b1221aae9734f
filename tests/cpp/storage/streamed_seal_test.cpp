// The streamed seal against libsodium's one-shot XChaCha20-Poly1305: the same
// bytes for every way of cutting the plaintext.
#include <gtest/gtest.h>

#include <sodium.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "storage/sealing.hpp"
#include "storage/sealing_writer.hpp"
#include "support/quick_keys.hpp"
#include "support/varied_bytes.hpp"

namespace {

using vault_storage::nonce_size;
using vault_storage::StreamSealer;

using test_support::varied_bytes;

// What crypto_aead_xchacha20poly1305_ietf_encrypt makes of plaintext under
// nonce: ciphertext, then tag.
std::string sealed_in_one(std::string_view plaintext, std::string_view nonce,
                          const vault_storage::DerivedKey& key) {
  // Room for the ciphertext, which is as long as the plaintext, plus the tag that the call writes
  // right behind it; an empty plaintext still yields a tag.
  std::string sealed(plaintext.size() + vault_storage::tag_size, '\0');
  unsigned long long size = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      reinterpret_cast<unsigned char*>(sealed.data()), &size,
      reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(), nullptr, 0,
      nullptr, reinterpret_cast<const unsigned char*>(nonce.data()), key.key());
  sealed.resize(size);
  return sealed;
}

// Lengths just below, on and above the 16-byte block of Poly1305 and the 64-byte block of
// ChaCha20, where padding and counter mistakes show. 70'001 is 17 pieces of 4096 and a rest of
// 369.
const std::size_t text_sizes[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 1000, 4096, 70'001};

TEST(StreamSealer, PiecesOfWholeBlocksSealToTheOneShotBytes) {
  const vault_storage::DerivedKey key = test_support::fixed_key(7);
  // Each piece size is a multiple of 64, so only the last piece of a text can end inside a block.
  // Text 1000 in pieces of 192 makes five full ones and a last of 40.
  for (const std::size_t piece : {std::size_t{64}, std::size_t{192}, std::size_t{4096}}) {
    for (const std::size_t size : text_sizes) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", text " + std::to_string(size));
      const std::string plaintext = varied_bytes(size);
      std::string sealed = plaintext;
      StreamSealer sealer(key);
      // For size 0 the loop does not run, and the sealer must still give the tag of an empty text.
      for (std::size_t at = 0; at < size; at += piece) {
        sealer.seal_in_place(sealed.data() + at, std::min(piece, size - at));
      }
      const auto tag = sealer.finish();
      sealed.append(reinterpret_cast<const char*>(tag.data()), tag.size());
      // The sealer draws its own nonce, so the reference has to be sealed under that same one to
      // be comparable.
      EXPECT_EQ(sealed, sealed_in_one(plaintext, sealer.nonce(), key));
    }
  }
}

TEST(StreamSealer, RefusesAPieceAfterOneOffTheBlockOrAfterTheTag) {
  const vault_storage::DerivedKey key = test_support::fixed_key();
  std::string text = varied_bytes(200);
  StreamSealer cut(key);
  // 100 is one block and 36 bytes. The piece itself is accepted, since it could be the last; it is
  // the next one that must throw.
  cut.seal_in_place(text.data(), 100);
  EXPECT_THROW(cut.seal_in_place(text.data() + 100, 100), std::logic_error);

  StreamSealer finished(key);
  // A whole block, so the refusals below come from the tag having been taken and not from the
  // length.
  finished.seal_in_place(text.data(), 64);
  (void)finished.finish();
  EXPECT_THROW(finished.seal_in_place(text.data() + 64, 64), std::logic_error);
  EXPECT_THROW((void)finished.finish(), std::logic_error);
}

TEST(StreamSealer, DrawsAFreshNonceEachTime) {
  const vault_storage::DerivedKey key = test_support::fixed_key();
  // Same key for both: under one key, a repeated nonce would repeat the key stream.
  EXPECT_NE(StreamSealer(key).nonce(), StreamSealer(key).nonce());
  EXPECT_EQ(StreamSealer(key).nonce().size(), nonce_size);
}

// The body a SealingWriter hands on: nonce, ciphertext, tag, whatever the
// sizes of the writes and of its chunks.
TEST(SealingWriter, WritesTheSealedBodyOfTheOneShotSeal) {
  const vault_storage::DerivedKey key = test_support::fixed_key(3);
  for (const std::size_t chunk : {std::size_t{64}, std::size_t{100}, std::size_t{4096}}) {
    for (const std::size_t size : text_sizes) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", text " + std::to_string(size));
      const std::string plaintext = varied_bytes(size);
      std::string body;
      std::vector<std::size_t> pieces;
      vault_storage::SealingWriter writer(
          key,
          [&](std::string_view piece) {
            body += piece;
            pieces.push_back(piece.size());
          },
          chunk);
      // Writes of one byte and of runs of 1 to 300, as the document writer makes them.
      for (std::size_t at = 0, run = 1; at < size; run = run % 300 + 37) {
        // run goes 1, 38, 75, 112 and so on. Adding 37 after a remainder by 300 switches between
        // odd and even each time, so runs and single bytes alternate.
        if (run % 2 == 0) {
          writer.push_back(plaintext[at]);
          at += 1;
        } else {
          const std::size_t taken = std::min(run, size - at);
          writer.append(plaintext.data() + at, taken);
          at += taken;
        }
      }
      writer.finish();
      // Stops the test here if the body is too short, because substr below throws when its start
      // lies past the end.
      ASSERT_GE(body.size(), nonce_size);
      const std::string_view nonce = std::string_view(body).substr(0, nonce_size);
      EXPECT_EQ(body.substr(nonce_size), sealed_in_one(plaintext, nonce, key));
      // Never more than a chunk of plaintext held at once.
      for (std::size_t index = 1; index + 1 < pieces.size(); ++index) {
        // The bound is the chunk rounded up to whole blocks: 100 gives 163 / 64 * 64 = 128.
        EXPECT_LE(pieces[index], (chunk + 63) / 64 * 64);
      }
      EXPECT_EQ(vault_storage::open_sealed_body(body, key).view(), plaintext);
    }
  }
}

// Large bodies are opened on several threads: the same plaintext, and the
// empty text for any flipped bit, as the one-shot opening gives.
TEST(LargeBodies, OpenAsTheOneShotOpeningDoes) {
  const vault_storage::DerivedKey key = test_support::fixed_key(9);
  for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                                 (std::size_t{3} << 20) + 17}) {
    SCOPED_TRACE(size);
    const std::string plaintext = varied_bytes(size);
    const std::string body = vault_storage::seal_into(std::string(), plaintext, key);
    EXPECT_EQ(vault_storage::open_sealed_body(body, key).view(), plaintext);
    // The first ciphertext byte, one past the middle, and the last byte of the tag.
    for (const std::size_t at : {nonce_size, nonce_size + size / 2 + 5, body.size() - 1}) {
      std::string damaged = body;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
      // No plaintext here is empty, so an empty result can only mean that the body was refused.
      EXPECT_TRUE(vault_storage::open_sealed_body(damaged, key).empty()) << "flipped at " << at;
    }
    EXPECT_TRUE(vault_storage::open_sealed_body(body, test_support::fixed_key(10)).empty());
  }
}

}  // namespace
