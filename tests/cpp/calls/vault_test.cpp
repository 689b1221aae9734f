// The vault: one derivation when it opens, none after; every change saved as
// the script functions save it; its lifetimes; a file whose salt changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calls/calls_fixture.hpp"
#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/script_error.hpp"
#include "calls/raw_data_calls.hpp"
#include "calls/sync_calls.hpp"
#include "calls/vault/vault.hpp"
#include "calls/vault/vault_time.hpp"
#include "storage/bounded_read.hpp"
#include "support/failing_file_system.hpp"
#include "support/files.hpp"

namespace {

using ::testing::ElementsAre;
using test_support::CallsTest;
using vault_calls::Vault;
using vault_calls::VaultLifetimes;

using std::chrono::minutes;
// The idle time comes first, the maximum age second: 5 minutes and 720 minutes. The pauses in the
// lifetime tests are chosen around these two numbers.
constexpr VaultLifetimes lifetimes{minutes(5), minutes(12 * 60)};

// Derives the username from the name, so entry("mail") has the username "mail-user", the password
// "pw" and empty notes; several expected texts below rely on this.
vault_data::Entry entry(const std::string& name, const std::string& password = "pw") {
  return vault_calls::make_entry(name, name + "-user", password, "");
}

// The code a failure of work reaches a script with; "" when it succeeds.
template <class Work>
std::string failure_code(Work work) {
  // Catches whatever is thrown and describes it as the script boundary would, so the tests compare
  // stable codes and not C++ types. A failure that has an empty code would look like success.
  try {
    work();
  } catch (...) {
    return vault_calls::describe_failure(std::current_exception()).code;
  }
  return "";
}

class VaultTest : public CallsTest {
 protected:
  // Documents keep whole microseconds: every change falls in a later one.
  VaultTest() { clock = test_support::StepClock(10'000, 10); }

  // Makes a new database file and returns its open vault; it fails when the name is already in
  // use, which one test below relies on.
  std::unique_ptr<Vault> create(const std::string& name = "db", const char* passphrase = "pass") {
    return Vault::create(context, name, passphrase, lifetimes);
  }

  // Reads through the script functions, which take the passphrase on each call and share nothing
  // with an open vault but the file.
  std::string fetch_entries(const std::string& name = "db", const char* passphrase = "pass") {
    return vault_calls::fetch_entries(context, name, passphrase);
  }
};

// Creating the file costs derivations of its own, hence the reset before the open. The count is
// read again after reads, changes and an export, and must still be one.
TEST_F(VaultTest, OneDerivationOpensAVaultAndNoMethodDerivesAgain) {
  ASSERT_TRUE(vault_calls::create_db(context, "db", "pass"));
  derivation.reset();
  const auto vault = Vault::open(context, "db", "pass", lifetimes);
  EXPECT_EQ(derivations(), 1);

  vault->add(entry("mail"));
  vault->add(entry("bank"));
  // The first position is the username and the second the password; nullopt leaves a property as
  // it is.
  vault->edit("mail", {std::nullopt, vault_data::Plaintext("new"), std::nullopt});
  vault->rename("bank", "savings");
  vault->remove("savings");
  EXPECT_THAT(vault->list(), ElementsAre("mail"));
  EXPECT_EQ(vault->get("mail")->properties.at("password"), "new");
  EXPECT_EQ(vault->get("savings"), std::nullopt);
  // Two records: the add and the edit. Listing or reading an entry adds none.
  EXPECT_EQ(vault->history("mail").size(), 2u);
  (void)vault->export_texts();
  EXPECT_EQ(derivations(), 1);
}

// Ties the vault's saves to the format the older functions read, including a rename: "a" is listed
// as "c", and the names come back in order, not as they were added.
TEST_F(VaultTest, TheScriptFunctionsReadWhatTheVaultWrote) {
  const auto vault = create();
  vault->add(entry("mail", "secret"));
  vault->add_many({entry("a"), entry("b")}, vault_calls::ExistingEntries::fail);
  vault->rename("a", "c");
  EXPECT_EQ(fetch_entries(), R"({"data": ["b", "c", "mail"], "status": "success"})");
  EXPECT_EQ(vault_calls::fetch_entry(context, "db", "pass", "mail"),
            R"({"data": {"edited": "0", "name": "mail", "properties": {"notes": "", )"
            R"("password": "secret", "username": "mail-user"}}, "status": "success"})");
}

// The vault is already open when the entry is created through the other interface, so an answer
// from what it held at creation would lack "mail".
TEST_F(VaultTest, TheVaultSeesChangesTheScriptFunctionsMade) {
  const auto vault = create();
  ASSERT_EQ(vault_calls::create_entry(context, "db", "pass",
                                      R"({"entry_name": "mail", "password": "x"})"),
            R"({"data": "mail", "status": "success"})");
  EXPECT_EQ(vault->get("mail")->properties.at("password"), "x");
  vault->edit("mail", {vault_data::Plaintext("me"), std::nullopt, std::nullopt});
  const auto changed = vault->get("mail");
  EXPECT_EQ(changed->properties.at("username"), "me");
  EXPECT_EQ(changed->properties.at("password"), "x");  // not given: unchanged
}

// A read after a change elsewhere answers before the log's records are
// grouped by name, but never from a document the script functions refuse:
// every record is checked first, and every reader refuses it alike.
TEST_F(VaultTest, AFileChangedElsewhereToALogThatDoesNotLoadIsRefusedByEveryReader) {
  const auto vault = create();
  vault->add(entry("mail"));
  // Gives the vault a loaded document first, so that the reads below are reads after a change and
  // not first reads.
  ASSERT_TRUE(vault->get("mail"));
  // Another writer, under the same key, saves a last record of an unknown action.
  const vault_storage::SealedFile sealed = context.file_of("db");
  // Derived from the file's own salt, which makes this the vault's key too. With another salt the
  // readers would answer vault_locked, not a load failure.
  const vault_storage::DerivedKey key = context.derive("pass", sealed.read_salt());
  // A record of a known action, used twice in front of the bad one, so a check that stops before
  // the last record would let the document through.
  const std::string record = R"({"action": "ADD", "entry": {}, "entry_name": "mail", "id": "1", "t": "1"})";
  // The entries part is well formed and holds "mail"; only the log is at fault. A reader that
  // looked up the entry without checking the log would therefore succeed and fail the test.
  sealed.seal_and_write(R"({"edited": "2", "entries": {"mail": {"edited": "1", "name": "mail", )"
                        R"("properties": {"password": "pw"}}}, "log": [)" + record + ", " + record + ", " +
                            R"({"action": "RENAME", "entry_name": "mail", "id": "2", "t": "2"}], "name": ""})",
                        key);
  // edit is listed among the readers because it has to load the document before it can change it.
  const struct {
    const char* label;
    std::function<void()> read;
  } readers[] = {
      {"fetchEntry", [&] { vault_calls::fetch_entry(context, "db", "pass", "mail"); }},
      {"get", [&] { vault->get("mail"); }},
      {"get many", [&] { vault->get_many({"mail"}); }},
      {"list", [&] { vault->list(); }},
      {"history", [&] { vault->history("mail"); }},
      {"entries", [&] { vault->entries(vault_calls::SummaryNotes::left_out, [](const auto&) {}); }},
      {"password ages", [&] { vault->password_ages(); }},
      {"edit", [&] { vault->edit("mail", {vault_data::Plaintext("u"), {}, {}}); }},
  };
  for (const auto& reader : readers) EXPECT_EQ(failure_code(reader.read), "database_load_error") << reader.label;
}

TEST_F(VaultTest, FailuresHaveTheirCodesAndChangeNothing) {
  const auto vault = create();
  vault->add(entry("mail"));
  vault->add(entry("bank"));
  // A real version id, but of "mail". Restoring it under "bank" must be refused, which shows that
  // an id counts only within the history of the entry named.
  const std::string mail_added = vault->history("mail").at(0).id;
  const std::string before = test_support::read_file(file("db"));
  // In the first add_many row the free name "new" stands before the taken "bank", so a call that
  // saved as it went along would leave a trace in the file. In the second, "x" is not stored yet;
  // the clash lies within the call itself.
  const struct {
    const char* label;
    std::function<void()> work;
    const char* code;
  } cases[] = {
      {"add existing", [&] { vault->add(entry("mail")); }, "entry_already_exists"},
      {"edit missing", [&] { vault->edit("nope", {vault_data::Plaintext("u"), {}, {}}); }, "entry_does_not_exist"},
      {"remove missing", [&] { vault->remove("nope"); }, "entry_does_not_exist"},
      {"rename onto existing", [&] { vault->rename("mail", "bank"); }, "entry_already_exists"},
      {"rename missing", [&] { vault->rename("nope", "other"); }, "entry_does_not_exist"},
      {"restore unknown id", [&] { vault->restore("mail", "feed"); }, "version_not_found"},
      {"restore another entry's version", [&] { vault->restore("bank", mail_added); }, "version_not_found"},
      {"add many, fail on existing",
       [&] { vault->add_many({entry("new"), entry("bank")}, vault_calls::ExistingEntries::fail); },
       "entry_already_exists"},
      {"add many, the same name twice",
       [&] { vault->add_many({entry("x"), entry("x")}, vault_calls::ExistingEntries::fail); },
       "entry_already_exists"},
  };
  for (const auto& failing : cases) {
    EXPECT_EQ(failure_code(failing.work), failing.code) << failing.label;
    // Compares the sealed bytes and not the entries, so even a needless save that seals the file
    // anew would show up.
    EXPECT_EQ(test_support::read_file(file("db")), before) << failing.label;
  }
}

// Each refusal has its own code, so a script can tell a wrong passphrase from an absent file, a
// name that leads out of the storage root, and a name already taken.
TEST_F(VaultTest, OpenAndCreateRefuseWhatTheyCannotUse) {
  ASSERT_TRUE(vault_calls::create_db(context, "db", "pass"));
  EXPECT_EQ(failure_code([&] { Vault::open(context, "db", "wrong", lifetimes); }), "wrong_passphrase");
  EXPECT_EQ(failure_code([&] { Vault::open(context, "missing", "pass", lifetimes); }), "ENOENT");
  EXPECT_EQ(failure_code([&] { Vault::open(context, "/../out", "pass", lifetimes); }), "invalid_name");
  EXPECT_EQ(failure_code([&] { create("db"); }), "database_already_exists");
}

// With skip, a taken name is left out and reported while the rest go in; with fail, as tested
// above, the same clash refuses the whole call.
TEST_F(VaultTest, AddManyAddsInOneSaveAndReportsWhatItSkipped) {
  const auto vault = create();
  vault->add(entry("b"));
  const auto report =
      vault->add_many({entry("a"), entry("b"), entry("c")}, vault_calls::ExistingEntries::skip);
  EXPECT_THAT(report.added, ElementsAre("a", "c"));
  EXPECT_THAT(report.skipped, ElementsAre("b"));
  EXPECT_THAT(vault->list(), ElementsAre("a", "b", "c"));
}

TEST_F(VaultTest, HistoryHoldsEveryVersionAndRestoreMakesOneCurrent) {
  const auto vault = create();
  vault->add(entry("mail", "one"));
  vault->edit("mail", {std::nullopt, vault_data::Plaintext("two"), std::nullopt});
  vault->remove("mail");
  auto versions = vault->history("mail");
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].action, vault_data::LogAction::ADD);
  EXPECT_EQ(versions[1].action, vault_data::LogAction::UPDATE);
  EXPECT_EQ(versions[2].action, vault_data::LogAction::REMOVE);
  // A strict order holds because the fixture's clock moves on between changes by at least the
  // precision that documents keep.
  EXPECT_LT(versions[0].time, versions[1].time);
  // The REMOVE record carries the entry as it was last, with the password "two", so a removed
  // entry can still be recovered.
  EXPECT_EQ(versions[2].entry.properties.at("password"), "two");

  vault->restore("mail", versions[0].id);  // the name is free: an ADD
  EXPECT_EQ(vault->get("mail")->properties.at("password"), "one");
  vault->restore("mail", versions[1].id);  // the name is taken: an UPDATE
  EXPECT_EQ(vault->get("mail")->properties.at("password"), "two");
  versions = vault->history("mail");
  // Three versions from before and one for each restore: restoring appends a record and leaves the
  // older ones in place.
  ASSERT_EQ(versions.size(), 5u);
  EXPECT_EQ(versions[3].action, vault_data::LogAction::ADD);
  EXPECT_EQ(versions[4].action, vault_data::LogAction::UPDATE);
}

// An edit changes the properties it names and no other, those of other
// clients included: a prefix replaced goes whole, a removed property goes
// (an absent one is no failure), the set ones are set, in one UPDATE.
TEST_F(VaultTest, EditSetsRemovesAndReplacesPropertiesAndKeepsTheRest) {
  const auto vault = create();
  vault_data::Entry stored = entry("mail");
  // "fieldset" and "hidden" share the letters of the prefixes but not the colon, so they must
  // survive; "colour" stands for a property the edit does not mention. Each value is its name with
  // "!" added, which makes a mix-up visible.
  for (const char* name : {"field:a", "field:b", "hidden:c", "fieldset", "hidden", "otp", "colour"}) {
    stored.properties.insert_or_assign(vault_data::Plaintext(name), vault_data::Plaintext(std::string(name) + "!"));
  }
  vault->add(stored);
  vault_calls::EntryChanges changes;
  // The prefixes take field:a, field:b and hidden:c with them, though none of the three is named
  // in the edit.
  changes.replaced_prefixes = {"field:", "hidden:"};
  changes.removed = {vault_data::Plaintext("otp"), vault_data::Plaintext("absent")};
  // Lies under a replaced prefix and must still be there afterwards, so the old properties have to
  // go before the new ones are set.
  changes.set.emplace("field:d", "new");
  changes.set.emplace("urls", "https://a\nhttps://b");
  changes.password = vault_data::Plaintext("pw2");
  vault->edit("mail", changes);

  const std::optional<vault_data::Entry> edited = vault->get("mail");
  ASSERT_TRUE(edited);
  std::map<std::string, std::string> properties;
  for (const auto& [name, value] : edited->properties) properties.emplace(name, value);
  // username and notes were not part of the changes and keep their values, the empty notes
  // included.
  EXPECT_EQ(properties, (std::map<std::string, std::string>{
                            {"colour", "colour!"}, {"field:d", "new"}, {"fieldset", "fieldset!"},
                            {"hidden", "hidden!"}, {"notes", ""}, {"password", "pw2"},
                            {"urls", "https://a\nhttps://b"}, {"username", "mail-user"}}));
  const auto versions = vault->history("mail");
  // One record for the add and one for the edit, however many properties the edit touched.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].entry.properties.at("hidden:c"), "hidden:c!");  // the version before keeps them
  // The stored entry had ten properties: three from the helper and seven from the loop. The edit
  // takes away four (field:a, field:b, hidden:c, otp) and adds two (field:d, urls), which leaves
  // eight.
  EXPECT_EQ(versions[1].entry.properties.size(), properties.size());
  // The 14 functions show every property.
  EXPECT_THAT(vault_calls::fetch_entry(context, "db", "pass", "mail"), ::testing::HasSubstr("\"fieldset\": \"fieldset!\""));
}

TEST_F(VaultTest, SummariesCarryUrlsAndTagsAndNothingSecret) {
  const auto vault = create();
  vault_data::Entry stored = entry("mail", "secret");
  stored.properties.emplace("urls", "https://mail.example");
  stored.properties.emplace("tags", "work\nmail");
  stored.properties.emplace("hidden:pin", "1234");
  vault->add(stored);
  vault->add(entry("bank"));
  // Holds copies as strings, so the checks after the walk do not depend on how long the data
  // handed to the callback lives.
  struct Summary {
    std::string name, urls, tags;
    bool notes;
  };
  std::vector<Summary> summaries;
  vault->entries(vault_calls::SummaryNotes::left_out, [&](const vault_calls::EntrySummary& summary) {
    summaries.push_back({std::string(summary.name), std::string(summary.urls), std::string(summary.tags),
                         summary.notes.has_value()});
  });
  ASSERT_EQ(summaries.size(), 2u);
  // Summaries come in the order of the names: "bank" is first although it was added second.
  EXPECT_EQ(summaries[1].name, "mail");
  EXPECT_EQ(summaries[1].urls, "https://mail.example");
  EXPECT_EQ(summaries[1].tags, "work\nmail");
  // An entry without the property reports an empty text, so a caller cannot tell absent urls from
  // empty ones here.
  EXPECT_EQ(summaries[0].urls, "");
  // With left_out the notes are reported as not given, which differs from empty notes.
  EXPECT_FALSE(summaries[1].notes);
}

// Covers a read, a change and an export, since each of them needs the key that lock takes away.
TEST_F(VaultTest, LockedVaultsRefuseEveryMethod) {
  const auto vault = create();
  vault->lock();
  EXPECT_FALSE(vault->session().unlocked());
  EXPECT_EQ(failure_code([&] { vault->list(); }), "vault_locked");
  EXPECT_EQ(failure_code([&] { vault->add(entry("x")); }), "vault_locked");
  EXPECT_EQ(failure_code([&] { vault->export_texts(); }), "vault_locked");
}

// In the first case a single pause of 6 minutes exceeds the idle time of 5. In the second each
// pause of 4 minutes stays below it, but 180 of them make 720 minutes, exactly the maximum age, so
// the call after the last pause is refused.
TEST_F(VaultTest, TheKeyGoesAfterTheIdleTimeAndAfterTheMaximumAge) {
  const struct {
    const char* label;
    minutes pause;  // between calls
    int calls;      // made before the one that is refused
  } cases[] = {
      {"idle", minutes(6), 1},
      {"maximum age, though never idle", minutes(4), 180},
  };
  for (const auto& lifetime : cases) {
    // The label serves as the database name, which gives each case a file of its own.
    const auto vault = create(lifetime.label);
    for (int call = 0; call < lifetime.calls; ++call) {
      ASSERT_NO_THROW(vault->list()) << lifetime.label << " call " << call;
      uptime.advance(lifetime.pause);
    }
    EXPECT_EQ(failure_code([&] { vault->list(); }), "vault_locked") << lifetime.label;
    EXPECT_FALSE(vault->session().unlocked()) << lifetime.label;
  }
}

// Sets the two clocks against each other: only the uptime may count towards the lifetimes, while
// the wall clock jumps by hours in both directions.
TEST_F(VaultTest, TheWallClockSetBackOrForwardStretchesAndShortensNothing) {
  const auto vault = create();
  vault->add(entry("mail"));
  // The clock counts ticks of 100 ns, so 10'000'000 of them are one second.
  clock.advance(-10 * 60 * 60 * 10'000'000LL);  // ten hours back
  uptime.advance(minutes(4));
  // This call also starts the idle time again, so the next 4 minutes are counted from here and do
  // not add up to 8.
  ASSERT_NO_THROW(vault->list());
  clock.advance(24 * 60 * 60 * 10'000'000LL);  // a day ahead
  uptime.advance(minutes(4));
  ASSERT_NO_THROW(vault->list());
  clock.advance(-24 * 60 * 60 * 10'000'000LL);
  uptime.advance(minutes(6));
  // Six minutes of uptime lock the vault, although by the wall clock a whole day was just taken
  // back.
  EXPECT_EQ(failure_code([&] { vault->list(); }), "vault_locked");
}

TEST_F(VaultTest, AFlippedBitIsDamageUnlessItHitsTheSaltWhichReadsAsAnotherOne) {
  create()->add(entry("mail"));
  const std::string good = test_support::read_file(file("db"));
  // Flips one bit in each byte in turn, with the bit moving along: byte 10 has bit 2 flipped,
  // since 10 % 8 is 2.
  for (std::size_t index = 0; index < good.size(); ++index) {
    const std::string label = "byte " + std::to_string(index);
    // The previous round may have left the file changed, and its vault may be locked, so each
    // round starts from the good bytes and a new vault.
    test_support::write_file(file("db"), good);
    const auto vault = Vault::open(context, "db", "pass", lifetimes);
    std::string damaged = good;
    damaged[index] = static_cast<char>(damaged[index] ^ (1 << (index % 8)));
    test_support::write_file(file("db"), damaged);

    // The salt runs from salt_offset up to, but not including, body_offset; from there on a
    // changed byte has to be noticed as damage.
    const bool in_salt = index >= vault_storage::salt_offset && index < vault_storage::body_offset;
    const std::string expected = index < vault_storage::salt_offset ? ""  // the magic is never read
                                 : in_salt                          ? "vault_locked"
                                                                    : "database_damaged";
    // A change is tried first because it is the harder case: it must not save over a file that it
    // could not open.
    EXPECT_EQ(failure_code([&] { vault->add(entry("bank")); }), expected) << label;
    // With only the magic changed the add went through and saved, so the file rightly differs from
    // the damaged bytes.
    if (expected.empty()) continue;
    EXPECT_EQ(test_support::read_file(file("db")), damaged) << label;
    EXPECT_EQ(failure_code([&] { vault->list(); }), expected) << label;
    // Damage leaves the key as it was: the good file opens again.
    EXPECT_EQ(vault->session().unlocked(), !in_salt) << label;
    test_support::write_file(file("db"), good);
    // A vault that took the file for one under another salt has given up its key, and bringing the
    // good file back does not undo that.
    EXPECT_EQ(failure_code([&] { vault->list(); }), in_salt ? "vault_locked" : "") << label;
  }
}

// A file system whose whole reads fail once their first piece has landed,
// from when it is armed.
class FailsMidwayWhenArmed : public test_support::FailingFileSystem {
 public:
  // "none" matches no step, so reads succeed until armed is set.
  FailsMidwayWhenArmed() : FailingFileSystem("none") {}
  vault_storage::ReadBuffer read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                      vault_storage::ReadFollower* follower = nullptr) const override {
    if (armed) return failing_.read_file(path, max_bytes, follower);
    return FailingFileSystem::read_file(path, max_bytes, follower);
  }
  // Switched on the object by the test while the context holds a pointer to it, so one open vault
  // can meet both a good and a failing read.
  bool armed = false;

 private:
  const test_support::FailingFileSystem failing_{"read_midway"};
};

// A file of several read pieces, which the vault opens while it reads it,
// answers as a small one: a change elsewhere is seen, damage anywhere and a
// failed read have their codes and leave the vault open.
TEST_F(VaultTest, AFileOfManyReadPiecesChangedElsewhereAnswersAsASmallOne) {
  const auto writer = create();
  // 5 << 19 is 2'621'440 bytes of notes, or 2.5 MiB, enough to spread the file over several read
  // pieces.
  writer->add(vault_calls::make_entry("large", "u", "pw", std::string(5u << 19, 'n')));
  FailsMidwayWhenArmed files;
  // Put in place before the open, so that the vault's reads can be made to fail later.
  context.files = &files;
  const auto vault = Vault::open(context, "db", "pass", lifetimes);
  writer->add(entry("mail"));
  EXPECT_THAT(vault->list(), ElementsAre("large", "mail"));
  const std::string good = test_support::read_file(file("db"));
  // Guards the table below: with more than two pieces, the second one is neither the first nor the
  // last.
  ASSERT_GT(good.size(), 2 * vault_storage::read_piece_size);
  // Works on a copy, so each row differs from the good file in a single bit.
  const auto flipped_at = [&](std::size_t at) {
    std::string damaged = good;
    damaged[at] ^= 0x04;
    return damaged;
  };
  // The tag takes up the last tag_size bytes, which puts the last ciphertext byte directly before
  // it. The salt row has to stay at the end: it locks the vault that all rows share, and a row
  // after it would see vault_locked whatever its own bytes were.
  const struct {
    const char* label;
    std::string bytes;
    bool armed;
    const char* code;
  } cases[] = {
      {"nonce", flipped_at(vault_storage::body_offset + 3), false, "database_damaged"},
      {"in the first piece", flipped_at(1000), false, "database_damaged"},
      {"in the second piece", flipped_at(vault_storage::read_piece_size + 7), false, "database_damaged"},
      {"last ciphertext byte", flipped_at(good.size() - vault_storage::tag_size - 1), false, "database_damaged"},
      {"tag", flipped_at(good.size() - 1), false, "database_damaged"},
      {"truncated", good.substr(0, good.size() - 100), false, "database_damaged"},
      {"grown", good + "more", false, "database_damaged"},
      {"a failed read step", good, true, "EIO"},
      {"salt", flipped_at(vault_storage::salt_offset + 2), false, "vault_locked"},
  };
  for (const auto& changed : cases) {
    test_support::write_file(file("db"), changed.bytes);
    files.armed = changed.armed;
    EXPECT_EQ(failure_code([&] { vault->list(); }), changed.code) << changed.label;
    // Disarmed before the second read, which is meant to show that the vault recovers once the
    // file is good and readable again.
    files.armed = false;
    test_support::write_file(file("db"), good);
    EXPECT_EQ(failure_code([&] { vault->list(); }), std::string(changed.code) == "vault_locked" ? "vault_locked" : "")
        << changed.label;
  }
}

// A key of the old salt no longer fits the file. The add has to be refused before it saves, or it
// would replace a document that was sealed under the new passphrase.
TEST_F(VaultTest, AFileUnderAnotherSaltLocksTheVaultAndStaysAsItIs) {
  const auto vault = create();
  vault->add(entry("mail"));
  // Another process gave the file a new salt (a passphrase change).
  const auto other = Vault::open(context, "db", "pass", lifetimes);
  // Goes through a second vault on the same file, so the first one learns of the change only when
  // it next reads.
  other->change_passphrase("new");
  const std::string changed = test_support::read_file(file("db"));

  EXPECT_EQ(failure_code([&] { vault->add(entry("bank")); }), "vault_locked");
  EXPECT_FALSE(vault->session().unlocked());
  EXPECT_EQ(test_support::read_file(file("db")), changed);
  // The vault that made the change holds the new key and still finds the document, without the
  // refused "bank".
  EXPECT_THAT(other->list(), ElementsAre("mail"));
}

TEST_F(VaultTest, APassphraseChangeKeepsTheDocumentAndTheVaultGoesOn) {
  const auto vault = create();
  vault->add(entry("mail"));
  // Opens the file by passphrase alone, without the vault, and so derives a key at each call; that
  // is why the counter is reset after its first use.
  const auto plaintext = [&](const char* passphrase) {
    // Copies the text, because the view refers to the opened result, which is gone at the end of
    // the expression.
    return std::string(
        vault_storage::open_with_passphrase(context.file_of("db"), passphrase, derivation).plaintext.view());
  };
  const std::string before = plaintext("pass");
  derivation.reset();
  vault->change_passphrase("new");
  // One derivation makes the new key; the document itself is opened with the key the vault already
  // has.
  EXPECT_EQ(derivations(), 1);
  derivation.reset();
  EXPECT_FALSE(vault_calls::check_key(context, "db", "pass"));
  // The text is the same to the byte: the log and its times are carried over, not written anew.
  EXPECT_EQ(plaintext("new"), before);
  vault->add(entry("bank"));
  EXPECT_THAT(vault->list(), ElementsAre("bank", "mail"));
}

}  // namespace

namespace {

// Ticks are 100 ns from the start of 1970, one digit finer than the text, and that digit is cut
// off: .1234567 becomes .123456, and the last tick of 2099 is not rounded up into 2100. The time
// before 1970 needs rounding downwards, as -10 ticks are one microsecond before midnight and
// belong to the day before.
TEST(VaultTime, HistoryTimesAreIso8601InUtcWithMicroseconds) {
  const struct {
    vault_data::Timestamp ticks;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {17'980'836'351'234'567, "2026-12-24T03:40:35.123456Z"},
      {-10, "1969-12-31T23:59:59.999999Z"},
      {9'517'824'000'000'000, "2000-02-29T00:00:00.000000Z"},
      {41'024'447'999'999'999, "2099-12-31T23:59:59.999999Z"},
  };
  for (const auto& time : cases) EXPECT_EQ(vault_calls::iso_8601(time.ticks), time.text);
}

}  // namespace

namespace {

// Two devices: a storage root each, the same clock and derivation.
class TwoDevices : public VaultTest {
 protected:
  // Has to stay above the context, whose storage location is built from it: members are
  // initialised in the order they are declared.
  test_support::TempDir other_root;
  vault_calls::CallContext other{vault_calls::StorageLocation((other_root / "zuvuroridur").string()),
                                 context.files, context.derivation, context.clock, context.uptime};

  // B's vault: a first copy of A's file.
  std::unique_ptr<Vault> copy_to_other(Vault& vault_a) {
    // The copy takes over A's salt along with the content. With the same passphrase, both vaults
    // then have the same key.
    const vault_calls::SyncTexts texts = vault_a.export_texts();
    EXPECT_TRUE(vault_calls::create_db_from_remote(other, "db", texts.salt, texts.content));
    return Vault::open(other, "db", "pass", lifetimes);
  }
};

// Turns the names into ordinary strings, so the matchers can compare them with literals.
std::vector<std::string> names(const std::vector<vault_data::Plaintext>& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// Each entry plays one part: "gone" is removed on A, "new" added on B, "bank" edited on B only,
// and "shared" edited on both. "mail" is left alone and must not be reported.
TEST_F(TwoDevices, TheMergeReportsWhatItDidToTheVaultsEntries) {
  const auto a = create();
  a->add_many({entry("mail"), entry("bank"), entry("shared"), entry("gone")},
              vault_calls::ExistingEntries::fail);
  const auto b = copy_to_other(*a);
  a->remove("gone");
  a->edit("shared", {std::nullopt, vault_data::Plaintext("from a"), std::nullopt});
  b->add(entry("new"));
  b->edit("bank", {vault_data::Plaintext("b-user"), std::nullopt, std::nullopt});
  b->edit("shared", {std::nullopt, vault_data::Plaintext("from b"), std::nullopt});  // the later record

  const vault_calls::SyncTexts from_b = b->export_texts();
  derivation.reset();
  // nullopt gives no separate passphrase for the remote copy.
  const vault_calls::MergeReport into_a = a->merge(from_b.salt, from_b.content, std::nullopt);
  EXPECT_EQ(derivations(), 0);  // the remote copy has the vault's salt and passphrase
  EXPECT_FALSE(into_a.passphrase_conflict);
  // A has changes that B lacks, the removal of "gone" among them, so the merged document still has
  // to be sent back.
  EXPECT_TRUE(into_a.push_pending);
  EXPECT_THAT(names(into_a.entries.added), ElementsAre("new"));
  // "shared" is listed as changed as well as in conflict, because B's later edit replaced the
  // value A had. "bank" was edited on one side only, so it is no conflict.
  EXPECT_THAT(names(into_a.entries.changed), ElementsAre("bank", "shared"));
  EXPECT_THAT(names(into_a.entries.removed), ElementsAre());
  EXPECT_THAT(names(into_a.entries.conflicts), ElementsAre("shared"));
  EXPECT_EQ(a->get("shared")->properties.at("password"), "from b");

  // Exported after the first merge, so this copy already contains B's own changes.
  const vault_calls::SyncTexts from_a = a->export_texts();
  const vault_calls::MergeReport into_b = b->merge(from_a.salt, from_a.content, std::nullopt);
  EXPECT_THAT(names(into_b.entries.removed), ElementsAre("gone"));
  // "new" came from B in the first place, so its return is not reported as an addition.
  EXPECT_THAT(names(into_b.entries.added), ElementsAre());
  EXPECT_EQ(a->list(), b->list());
}

// Separates two failures: a copy whose key does not fit is an answer in the report, while one that
// opens but holds no database is thrown as an error.
TEST_F(TwoDevices, ACopyThatDoesNotOpenIsAPassphraseConflictAndOneThatDoesNotLoadIsRefused) {
  const auto a = create();
  a->add(entry("mail"));
  const std::string before = test_support::read_file(file("db"));
  ASSERT_TRUE(vault_calls::create_db(other, "theirs", "their passphrase"));
  const std::string salt = vault_calls::fetch_salt(other, "theirs");
  const std::string content = vault_calls::fetch_encrypted(other, "theirs");
  const vault_calls::MergeReport conflict = a->merge(salt, content, std::nullopt);
  EXPECT_TRUE(conflict.passphrase_conflict);
  EXPECT_FALSE(conflict.push_pending);

  // Sealed under the vault's own passphrase, so the copy opens and the failure can only come from
  // loading the text.
  ASSERT_TRUE(vault_calls::write_data(other, "data", "pass", "no database"));
  EXPECT_EQ(failure_code([&] {
              a->merge(vault_calls::fetch_salt(other, "data"), vault_calls::fetch_encrypted(other, "data"),
                       std::nullopt);
            }),
            "remote_load_error");
  // Read after both attempts, so neither the conflict nor the refused copy may have written to the
  // local file.
  EXPECT_EQ(test_support::read_file(file("db")), before);
  // The remote copy's salt or content says nothing about the local file, so the vault keeps its
  // key.
  EXPECT_TRUE(a->session().unlocked());
}

}  // namespace
