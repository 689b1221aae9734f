/*
 * Seals plaintexts in memory and opens them again, with no file involved. Sealing gives a nonce of
 * 24 bytes and a ciphertext 16 bytes longer than the plaintext; joined, nonce first, they form the
 * body that a split takes apart again. Two kinds of failure are kept apart: data of a possible
 * size that does not verify opens to the empty text, while a nonce or ciphertext of an impossible
 * size throws.
 */
#include "storage/sealing.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/quick_keys.hpp"

namespace {

using namespace std::string_literals;
using test_support::fixed_key;
using vault_storage::InvalidSealedData;
using vault_storage::join_sealed_body;
using vault_storage::open_sealed;
using vault_storage::seal;
using vault_storage::SealedData;
using vault_storage::split_sealed_body;

// Different keys, so that what one seals does not verify under the other.
class Sealing : public testing::Test {
 protected:
  const vault_storage::DerivedKey key = fixed_key(1);
  const vault_storage::DerivedKey other_key = fixed_key(2);
};

TEST_F(Sealing, SizesFollowThePlaintext) {
  for (const std::size_t size : {0, 1, 15, 16, 17, 1000}) {
    SCOPED_TRACE(size);
    const std::string plaintext(size, 'p');
    const SealedData sealed = seal(plaintext, key);
    EXPECT_EQ(sealed.nonce.size(), vault_storage::nonce_size);
    EXPECT_EQ(sealed.ciphertext.size(), size + vault_storage::tag_size);
    // Nonce and tag add 24 + 16 = 40 bytes whatever the plaintext's size; nothing is padded, not
    // even around 16.
    EXPECT_EQ(join_sealed_body(sealed).size(), size + 40);
    EXPECT_EQ(open_sealed(sealed, key).view(), plaintext);
  }
}

TEST_F(Sealing, KeepsEveryByteOfThePlaintext) {
  // Seven bytes, with a NUL in the middle and one at the end, and two that are not valid UTF-8.
  // Any handling as a C string would cut them short.
  const std::string plaintext = "a\0b\xFF\x80\n\0"s;
  EXPECT_EQ(open_sealed(seal(plaintext, key), key).view(), plaintext);
}

TEST_F(Sealing, EverySealDrawsAFreshNonce) {
  const SealedData first = seal("same text", key);
  const SealedData second = seal("same text", key);
  EXPECT_NE(first.nonce, second.nonce);
  // Follows from the nonce: the same key and text under another nonce give another key stream.
  EXPECT_NE(first.ciphertext, second.ciphertext);
}

TEST_F(Sealing, WrongKeyOpensToTheEmptyText) {
  EXPECT_EQ(open_sealed(seal("secret", key), other_key).view(), "");
}

TEST_F(Sealing, AnyFlippedBitOpensToTheEmptyText) {
  const SealedData sealed = seal("tamper with me", key);
  // Goes through both fields by pointer to member: 24 bytes of nonce and 14 + 16 of ciphertext, so
  // 54 * 8 = 432 openings. The tag is reached as the last 16 bytes of the ciphertext.
  for (auto field : {&SealedData::nonce, &SealedData::ciphertext}) {
    for (std::size_t byte = 0; byte < (sealed.*field).size(); ++byte) {
      for (int bit = 0; bit < 8; ++bit) {
        // A fresh copy each time, so that exactly one bit differs from the sealed data.
        SealedData damaged = sealed;
        (damaged.*field)[byte] = static_cast<char>((damaged.*field)[byte] ^ (1 << bit));
        SCOPED_TRACE(testing::Message() << (field == &SealedData::nonce ? "nonce" : "ciphertext")
                                        << " byte " << byte << " bit " << bit);
        EXPECT_EQ(open_sealed(damaged, key).view(), "");
      }
    }
  }
}

TEST_F(Sealing, ShortenedOrLengthenedCiphertextOpensToTheEmptyText) {
  // 9 bytes of text give 25 of ciphertext. With 24 or 26 there is still room for a tag, so both
  // reach the tag check and fail there instead of throwing.
  const SealedData sealed = seal("some text", key);
  SealedData shortened = sealed;
  shortened.ciphertext.pop_back();
  SealedData lengthened = sealed;
  lengthened.ciphertext += 'x';
  EXPECT_EQ(open_sealed(shortened, key).view(), "");
  EXPECT_EQ(open_sealed(lengthened, key).view(), "");
}

TEST_F(Sealing, CiphertextShorterThanTheTagIsRejected) {
  const std::string nonce(vault_storage::nonce_size, 'n');
  // 15 is the largest size without room for a tag. From 16 on, a ciphertext is tried and a
  // mismatch gives the empty text.
  for (const std::size_t size : {0, 1, 15}) {
    SCOPED_TRACE(size);
    EXPECT_THROW((void)open_sealed(SealedData{std::string(size, 'c'), nonce}, key),
                 InvalidSealedData);
  }
}

TEST_F(Sealing, NonceOfAnotherSizeIsRejected) {
  SealedData sealed = seal("text", key);
  // The ciphertext stays whole, so the nonce of 23 bytes is the only reason for the exception.
  sealed.nonce.pop_back();
  EXPECT_THROW((void)open_sealed(sealed, key), InvalidSealedData);
}

TEST(SealedBody, SplitUndoesJoin) {
  const SealedData sealed = seal("round trip", fixed_key());
  const std::string body = join_sealed_body(sealed);
  // Nothing stands between or around the two parts, so the split needs no more than the nonce's
  // fixed size.
  EXPECT_EQ(body, sealed.nonce + sealed.ciphertext);
  const SealedData split = split_sealed_body(body);
  EXPECT_EQ(split.nonce, sealed.nonce);
  EXPECT_EQ(split.ciphertext, sealed.ciphertext);
}

TEST(SealedBody, ShorterThanANonceIsOutOfRange) {
  for (const std::size_t size : {0, 1, 23}) {
    SCOPED_TRACE(size);
    // Splitting reports a short body as std::out_of_range; 23 is the largest size that does so.
    EXPECT_THROW((void)split_sealed_body(std::string(size, 'b')), std::out_of_range);
  }
}

TEST(SealedBody, OfExactlyANonceHasAnEmptyCiphertextThatDoesNotOpen) {
  const std::string body(24, 'n');
  // Splitting asks for the nonce alone and accepts a body that ends right behind it. The missing
  // tag is noticed only on opening, so a successful split says nothing about whether the data can
  // be opened.
  const SealedData split = split_sealed_body(body);
  EXPECT_EQ(split.nonce, body);
  EXPECT_EQ(split.ciphertext, "");
  EXPECT_THROW((void)open_sealed(split, fixed_key()), InvalidSealedData);
}

}  // namespace
