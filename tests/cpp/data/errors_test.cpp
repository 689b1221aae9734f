/*
 * Tests the database exceptions and format_message, which fills their "%s" templates. Compile-time
 * checks fix how the classes are related, and a table throws each error and catches it by its
 * common base. The remaining tests deal with the text: arguments are inserted literally up to
 * their first zero byte, and a message is limited to 8,191 bytes. When that limit cuts a UTF-8
 * sequence in two, the part left over is removed as well.
 */
#include "data/errors.hpp"

#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

using namespace vault_data;

// The family's shape: outside the standard exceptions, no virtual functions,
// every leaf reachable through both bases, the common base never made alone.
template <class Leaf>
constexpr bool is_database_error =
    std::is_base_of_v<EncryptedDBError, Leaf> && std::is_base_of_v<SimpleTemplateException, Leaf> &&
    !std::is_base_of_v<std::exception, Leaf> && !std::is_polymorphic_v<Leaf> &&
    std::is_copy_constructible_v<Leaf>;
// As none of these derive from std::exception, a handler for that type does not catch them;
// callers need one for EncryptedDBError or SimpleTemplateException.
static_assert(is_database_error<DatabaseLoadError>);
static_assert(is_database_error<EntryAlreadyExists>);
static_assert(is_database_error<EntryDoesNotExist>);
static_assert(is_database_error<EntryAlreadyHasProperty>);
static_assert(is_database_error<PropertyDoesNotExist>);
static_assert(!std::is_base_of_v<std::exception, SimpleTemplateException>);
// Code outside the family can't build the base from two strings, so a handler for it receives one
// of the concrete errors.
static_assert(!std::is_constructible_v<EncryptedDBError, std::string, std::string>);

// Holds a call that throws, with the three strings the caught error must carry.
struct ErrorCase {
  const char* label;
  std::function<void()> raise;
  std::string type;
  std::string message_template;
  std::string message;
};

// One handler for the common base serves every error: code, template and message.
TEST(DatabaseErrors, OneCatchOfTheBaseGivesCodeTemplateAndMessage) {
  // DatabaseLoadError takes no arguments and leaves message empty, though its template has text.
  // Code that shows message to a user has to allow for that. The second case has an empty database
  // name, which still gets its quotes.
  const ErrorCase cases[] = {
      {"load", [] { throw DatabaseLoadError(); }, "database_load_error",
       "Could not load database.", ""},
      {"entry exists", [] { throw EntryAlreadyExists("mail", ""); }, "entry_already_exists",
       R"(An entry with name "%s" already exists in database "%s".)",
       R"(An entry with name "mail" already exists in database "".)"},
      {"no entry", [] { throw EntryDoesNotExist("bank", "vault"); }, "entry_does_not_exist",
       R"(Could not find an entry with name "%s" in database "%s".)",
       R"(Could not find an entry with name "bank" in database "vault".)"},
      {"property exists", [] { throw EntryAlreadyHasProperty("username", "mail"); },
       "entry_already_has_property",
       R"(A property with name "%s" already exists in entity "%s".)",
       R"(A property with name "username" already exists in entity "mail".)"},
      {"no property", [] { throw PropertyDoesNotExist("notes", "bank"); },
       "property_does_not_exist", R"(Could not find a property "%s" in entry "%s".)",
       R"(Could not find a property "notes" in entry "bank".)"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const EncryptedDBError& error) {
      // The handler catches by reference to the base; the strings are read as data members, since
      // the classes have no virtual functions.
      EXPECT_EQ(error.type, c.type);
      EXPECT_EQ(error.message_template, c.message_template);
      EXPECT_EQ(error.message, c.message);
    }
  }
}

TEST(DatabaseErrors, ArgumentsAreCopiedLiterallyNotFormatted) {
  // The "%s" inside the first argument must not take up the second one: only the template's own
  // placeholders are filled.
  const EntryDoesNotExist error("%s%d%n%%", "%s");
  EXPECT_EQ(error.message, R"(Could not find an entry with name "%s%d%n%%" in database "%s".)");
}

TEST(DatabaseErrors, AnArgumentEndsAtItsFirstZeroByte) {
  // The lengths are given so that the zero bytes get into the strings. The first argument ends
  // after "ab", the second is empty, and the template's text continues after each.
  const EntryAlreadyExists error(std::string("ab\0cd", 5), std::string("\0x", 2));
  EXPECT_EQ(error.message, R"(An entry with name "ab" already exists in database "".)");
}

TEST(DatabaseErrors, LongMessagesAreCutTo8191Bytes) {
  // The opening has 35 bytes, which leaves 8,191 - 35 = 8,156 for the name. The cut thus falls
  // inside the name, and the closing quote and database name are lost.
  const std::string name(9000, 'n');
  const EntryDoesNotExist error(name, "vault");
  const std::string opening = "Could not find an entry with name \"";
  ASSERT_EQ(error.message.size(), 8191u);
  EXPECT_EQ(error.message.substr(0, opening.size()), opening);
  EXPECT_EQ(error.message.substr(opening.size()), std::string(8191 - opening.size(), 'n'));
}

TEST(DatabaseErrors, MessageOfExactlyTheBufferLimitIsKeptWhole) {
  const std::string format = "%s";
  // 8,191 bytes fit exactly; with 8,192 the last one is dropped. The template has a single
  // placeholder, so the empty second argument goes unused.
  EXPECT_EQ(format_message(format, std::string(8191, 'x'), "").size(), 8191u);
  EXPECT_EQ(format_message(format, std::string(8192, 'x'), "").size(), 8191u);
  EXPECT_EQ(format_message("%s-%s", "a", "b"), "a-b");
}

// An entry name of 8,170 "a" and an "é": the cut at 8,191 bytes falls between
// the two bytes of the "é", which goes whole.
TEST(DatabaseErrors, CutMessageEndsOnACharacterBoundary) {
  // The 20 bytes of opening text and 8,170 letters make 8,190, so only the first byte of the "é"
  // would fit. It is removed, and the message ends one byte short of the limit.
  const EntryAlreadyExists error(std::string(8170, 'a') + "\xc3\xa9", "");
  EXPECT_EQ(error.message, "An entry with name \"" + std::string(8170, 'a'));
}

// The lead in front of the tail has a fixed length, so a case has to state only the bytes around
// the cut.
struct CutCase {
  const char* label;
  std::string tail;  // written from byte 8,189 on, where 2 bytes remain before the cut
  std::string kept;  // what of it the message ends with
};

// With two bytes left, "a\xc3\xa9" is first cut to "a\xc3" and then loses the \xc3, which lacks
// its second byte. In "\xe2\x82\xac" both remaining bytes belong to the unfinished sequence, so
// nothing is kept. \xff and lone continuation bytes begin no sequence, so they are left as they
// are.
TEST(FormatMessage, CutDropsOnlyAnUnfinishedSequenceAtTheEnd) {
  const std::string lead(8189, 'x');
  const CutCase cases[] = {
      {"ascii", "abc", "ab"},
      {"two-byte sequence whole", "\xc3\xa9z", "\xc3\xa9"},
      {"two-byte sequence cut", "a\xc3\xa9", "a"},
      {"three-byte sequence after one byte", "a\xe2\x82\xac", "a"},
      {"three-byte sequence after two bytes", "\xe2\x82\xac", ""},
      {"four-byte sequence after two bytes", "\xf0\x9f\x94\x91", ""},
      {"four-byte sequence wholly past the cut", "\xc3\xa9\xf0\x9f\x94\x91", "\xc3\xa9"},
      {"invalid bytes before the cut stay", "\xff\x80z", "\xff\x80"},
      {"stray continuation bytes stay", "\x80\x80z", "\x80\x80"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(format_message("%s%s", lead, c.tail), lead + c.kept);
  }
  // A four-byte sequence of which the cut leaves three bytes, the last ones before it.
  EXPECT_EQ(format_message("%s%s", std::string(8188, 'x'), "\xf0\x9f\x94\x91"),
            std::string(8188, 'x'));
  // A template's own characters are cut the same way.
  EXPECT_EQ(format_message(std::string(8190, 'x') + "\xc3\xa9%s", "", ""), std::string(8190, 'x'));
}

TEST(FormatMessage, UnfinishedSequenceInAMessageThatFitsIsKept) {
  // Removing an unfinished sequence is part of cutting, not a general repair of the text, so a
  // short message keeps its stray byte.
  EXPECT_EQ(format_message("%s.", "a\xc3", ""), "a\xc3.");
  // 8,190 + 1 bytes reach the limit exactly without a cut, so even a lead byte in last position
  // stays.
  EXPECT_EQ(format_message("%s", std::string(8190, 'x') + "\xc3", ""),
            std::string(8190, 'x') + "\xc3");
}

}  // namespace
