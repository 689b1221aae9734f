// No call gives plaintext back to the allocator unwiped: every block freed
// during a session of calls is recorded (freed_blocks.hpp) and searched for
// the session's secrets, long ones (on the heap) and short ones (inside the
// strings' own buffers, so inside map nodes and vectors).
#include <gtest/gtest.h>

#include <sodium.h>

#include <memory>
#include <string>
#include <vector>

#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/password_calls.hpp"
#include "calls/raw_data_calls.hpp"
#include "calls/sync_calls.hpp"
#include "calls/vault/vault.hpp"
#include "calls/calls_fixture.hpp"
#include "data/model.hpp"
#include "freed/freed_blocks.hpp"
#include "json/reader.hpp"
#include "support/model/database.hpp"

namespace {

using test_support::FreedBlocks;

// A marker that cannot occur by chance: label and 16 random hex digits, cut
// to size (at most 15 bytes fits a string's own buffer).
std::string secret(const std::string& label, std::size_t size) {
  vault_storage::require_sodium();
  unsigned char random[8];
  randombytes_buf(random, sizeof random);
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  std::string text = label + hex + std::string(size, 'x');
  text.resize(size);
  return text;
}

std::string entry_data(const std::string& password, const std::string& notes) {
  return R"({"entry_name": "mail", "username": "me", "password": ")" + password +
         R"(", "notes": ")" + notes + R"("})";
}

class FreedBlocksTest : public test_support::CallsTest {
 protected:
  // Every secret of the session, none found in a freed block.
  void expect_none_freed(const FreedBlocks& freed, std::size_t at_least_blocks) const {
    EXPECT_GE(freed.blocks(), at_least_blocks);
    for (const std::string& needle : secrets) {
      EXPECT_FALSE(freed.hold(needle)) << needle << " in " << freed.bytes() << " freed bytes";
    }
  }

  const std::string passphrase = secret("pass", 40);
  const std::string short_password = secret("PwS", 12);
  const std::string long_password = secret("password", 48);
  const std::string short_notes = secret("NtS", 14);
  const std::string long_notes = secret("notes", 100);
  const std::string data = secret("data", 64);
  const std::vector<std::string> secrets{passphrase, short_password, long_password,
                                         short_notes, long_notes, data};
  // Made before the recording starts, which records the test's own frees too.
  const std::string first_entry = entry_data(short_password, long_notes);
  const std::string long_edit = entry_data(long_password, short_notes);
  const std::string short_edit = entry_data(short_password, short_notes);
  const vault_calls::VaultLifetimes lifetimes{std::chrono::minutes(5), std::chrono::minutes(60)};
  // Enough entries that a vault's held parse is far larger than anything
  // else its lock frees.
  std::vector<vault_data::Entry> many_entries() const {
    std::vector<vault_data::Entry> many;
    for (int i = 0; i < 200; ++i) {
      many.push_back(vault_calls::make_entry("entry " + std::to_string(i), "someone", long_password, long_notes));
    }
    return many;
  }
  // Results live on past the recording: the binding wipes them, not the calls.
  std::vector<std::string> results = std::vector<std::string>(16);
};

TEST_F(FreedBlocksTest, EntryAndDataCallsFreeNoPlaintextUnwiped) {
  FreedBlocks freed;
  using namespace vault_calls;
  ASSERT_TRUE(create_db(context, "/db", passphrase));
  results[0] = create_entry(context, "/db", passphrase, first_entry);
  results[1] = fetch_entry(context, "/db", passphrase, "mail");
  results[2] = edit_entry(context, "/db", passphrase, long_edit);
  results[3] = edit_entry(context, "/db", passphrase, short_edit);
  results[4] = fetch_entry(context, "/db", passphrase, "mail");
  results[5] = fetch_entries(context, "/db", passphrase);
  EXPECT_TRUE(check_key(context, "/db", passphrase));
  const TransportText salt = fetch_salt(context, "/db");
  const TransportText content = fetch_encrypted(context, "/db");
  results[6] = merge_db(context, "/db", passphrase, passphrase, salt, content);
  ASSERT_TRUE(write_data(context, "/data", passphrase, data));
  results[7] = read_data(context, "/data", passphrase);
  freed.stop();
  EXPECT_NE(results[4].find(short_password), std::string::npos) << "the session did not run";
  EXPECT_EQ(results[7], data);
  expect_none_freed(freed, 100);
}

// A vault holds its document between calls and drops it on lock(): nothing
// it frees on the way holds plaintext, and the held parse goes at lock()
// itself, not later.
TEST_F(FreedBlocksTest, AVaultThatHeldItsDocumentFreesNoPlaintextUnwipedAndDropsItOnLock) {
  using namespace vault_calls;
  std::unique_ptr<Vault> vault = Vault::create(context, "/vault", passphrase, lifetimes);
  std::vector<vault_data::Entry> many = many_entries();
  const std::string late_entry = R"({"entry_name": "late", "password": ")" + data + R"("})";
  FreedBlocks freed;
  vault->add(make_entry("mail", "me", short_password, long_notes));
  vault->add_many(std::move(many), ExistingEntries::fail);
  vault->edit("mail", {std::nullopt, vault_data::Plaintext(long_password), vault_data::Plaintext(short_notes)});
  const std::optional<vault_data::Entry> got = vault->get("mail");
  std::size_t summaries = 0;
  vault->entries(SummaryNotes::included, [&summaries](const EntrySummary&) { ++summaries; });
  const std::vector<EntryVersion> versions = vault->history("mail");
  EXPECT_EQ(vault->list().size(), 201u);
  // Changed behind the vault's back: the next call opens the file again.
  results[0] = create_entry(context, "/vault", passphrase, late_entry);
  ASSERT_EQ(results[0], R"({"data": "late", "status": "success"})");
  EXPECT_EQ(vault->list().size(), 202u);
  const std::size_t before_lock = freed.bytes();
  vault->lock();
  const std::size_t at_lock = freed.bytes() - before_lock;
  freed.stop();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(summaries, 201u);
  EXPECT_EQ(versions.size(), 2u);
  // 202 entries of a 48-byte password and 100 bytes of notes, and their log records.
  EXPECT_GT(at_lock, 202u * (48 + 100) * 2) << "the held document did not go at lock()";
  expect_none_freed(freed, 100);
}

// A change answers before the vault is done with what it saved; a lock()
// right after it still lets the saved document go at once, itself.
TEST_F(FreedBlocksTest, AVaultLockedRightAfterAChangeDropsTheSavedDocumentAtLock) {
  using namespace vault_calls;
  std::unique_ptr<Vault> vault = Vault::create(context, "/vault", passphrase, lifetimes);
  vault->add_many(many_entries(), ExistingEntries::fail);
  for (int round = 0; round < 5; ++round) {
    FreedBlocks freed;
    vault->edit("entry 7", {std::nullopt, vault_data::Plaintext(short_password + std::to_string(round)),
                            std::nullopt});
    const std::size_t before_lock = freed.bytes();
    vault->lock();
    const std::size_t at_lock = freed.bytes() - before_lock;
    freed.stop();
    EXPECT_GT(at_lock, 200u * (48 + 100) * 2) << "round " << round << ": the saved document did not go at lock()";
    expect_none_freed(freed, 10);
    vault = Vault::open(context, "/vault", passphrase, lifetimes);
  }
}

TEST_F(FreedBlocksTest, GeneratePasswordFreesNoCopyOfThePassword) {
  for (const std::uint32_t size : {12u, 64u}) {
    FreedBlocks freed;
    const std::string password = vault_calls::generate_password(size, "abcdefghijklmnopqrstuvwxyz0123456789");
    freed.stop();
    ASSERT_EQ(password.size(), size);
    EXPECT_FALSE(freed.hold(password)) << size << " bytes";
  }
}

// The model's own copies and assignments: an entry replaced whole, copied
// over another, and a database dropped, with secrets both short and long.
TEST_F(FreedBlocksTest, TheModelWipesWhatItsAssignmentsAndCopiesFree) {
  using vault_data::Entry;
  const auto entry = [](const std::string& password, const std::string& notes) {
    return Entry("mail", {{"password", password}, {"notes", notes}, {"username", "me"}});
  };
  const Entry first = entry(short_password, long_notes);
  const Entry second = entry(long_password, short_notes);
  const Entry third = entry(passphrase, data);
  FreedBlocks freed;
  {
    vault_data::Database database(clock);
    database.add_entry(first, clock);
    database.update_entry(second, clock);  // the stored entry is assigned over
    Entry copy = first;
    copy = third;                          // a copy assigned over
    copy = Entry(second);                  // and moved over
    database.remove_entry("mail", clock);
  }
  freed.stop();
  // The replaced and dropped entries' long strings and map nodes at least.
  expect_none_freed(freed, 20);
}

// A short value lives inside the string object; when the string grows onto
// the heap, what is left of it there goes with the object, which sits in a
// map node or a vector's block that is freed in turn.
TEST_F(FreedBlocksTest, AStringThatGrewLeavesNoShortValueInItsObject) {
  const std::string shorter = secret("G", 15);
  const std::string longer = secret("grown", 40);
  FreedBlocks freed;
  {
    auto grown = std::make_unique<vault_storage::SecretString>(shorter);
    *grown = vault_storage::SecretString(longer);
    auto appended = std::make_unique<vault_storage::SecretString>(shorter);
    *appended += longer;
  }
  freed.stop();
  // The first 8 bytes of the in-object buffer hold the heap capacity now.
  EXPECT_FALSE(freed.hold(std::string_view(shorter).substr(8)));
  EXPECT_FALSE(freed.hold(longer));
}

// The recording itself: a plaintext freed unwiped is found, a wiped one is not.
TEST_F(FreedBlocksTest, TheRecordingFindsWhatIsFreedUnwiped) {
  const std::string needle = secret("found", 40);
  FreedBlocks freed;
  {
    std::string copy = needle;
    vault_storage::SecretString wiped(needle);
  }
  freed.stop();
  EXPECT_TRUE(freed.hold(needle));
  FreedBlocks none;
  { vault_storage::SecretString wiped(needle); }
  none.stop();
  EXPECT_FALSE(none.hold(needle));
}

}  // namespace

namespace {

// A text that fails to parse after its strings have been copied into the
// parser leaves none of them in what the parser frees: the whole string
// buffer is wiped, within its bounds (the sanitizer build checks those).
TEST(FreedBlocksOfAFailedParse, HoldNoStringOfTheText) {
  const std::string secret = "failed-parse-secret-" + std::string(20, 's');
  const std::string filler = "[" + std::string(20000, '1') + "]";
  const std::vector<std::pair<const char*, std::string>> texts{
      {"syntax error at the end", R"({"a": ")" + secret + R"(", "b": [1, 2,})"},
      {"text after the value", R"({"a": ")" + secret + R"("} {"b": 1})"},
      {"invalid UTF-8 after the string", R"(["x", ")" + secret + "\", \"\xff\xfe\"]"},
      {"unclosed", R"({"list": [")" + secret + R"(", ")" + secret + "\", [[[["},
      {"long text", R"({"n": )" + filler + R"(, "a": ")" + secret + R"(", "z": tru})"},
  };
  for (const auto& [label, text] : texts) {
    for (const bool padded : {false, true}) {
      SCOPED_TRACE(std::string(label) + (padded ? ", padded" : ""));
      std::string copy = text;
      const std::size_t size = copy.size();
      copy.append(vault_json::ParsedText::padding, ' ');
      test_support::FreedBlocks freed;
      const bool parsed =
          padded ? vault_json::ParsedText::parse_padded(std::string_view(copy).substr(0, size)).has_value()
                 : vault_json::ParsedText::parse(std::string_view(copy).substr(0, size)).has_value();
      freed.stop();
      EXPECT_FALSE(parsed);
      EXPECT_GT(freed.bytes(), 0u);
      EXPECT_FALSE(freed.hold(secret));
    }
  }
}

}  // namespace

namespace {

// A parse into a prepared parser leaves none of the text's strings in what
// it frees either, whether it parses or not and whether the text fits the
// length prepared for or the parser allocates anew.
TEST(FreedBlocksOfAPreparedParse, HoldNoStringOfTheText) {
  const std::string secret = "prepared-parse-secret-" + std::string(20, 's');
  std::string filler = "[0";
  for (int index = 0; index < 5000; ++index) filler += ", 1";
  filler += "]";
  const std::vector<std::pair<const char*, std::string>> texts{
      {"parses", R"({"n": )" + filler + R"(, "a": ")" + secret + R"(", "z": [")" + secret + R"("]})"},
      {"syntax error at the end", R"({"a": ")" + secret + R"(", "b": [1, 2,})"},
      {"long text, syntax error", R"({"n": )" + filler + R"(, "a": ")" + secret + R"(", "z": tru})"},
  };
  for (const auto& [label, text] : texts) {
    for (const std::size_t length : {std::size_t{0}, text.size(), 4 * text.size()}) {
      SCOPED_TRACE(std::string(label) + ", prepared for " + std::to_string(length));
      std::string copy = text + std::string(vault_json::ParsedText::padding, ' ');
      vault_json::PreparedParser prepared(length);
      test_support::FreedBlocks freed;
      {
        const auto parsed = vault_json::ParsedText::parse_padded(
            std::string_view(copy).substr(0, text.size()), std::move(prepared));
        EXPECT_EQ(parsed.has_value(), std::string_view(label) == "parses");
      }
      freed.stop();
      EXPECT_GT(freed.bytes(), 0u);
      EXPECT_FALSE(freed.hold(secret));
    }
  }
}

}  // namespace
