#include "data/errors.hpp"

#include <exception>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

using namespace vault_data;

static_assert(!std::is_base_of_v<std::exception, SimpleTemplateException>);
static_assert(!std::is_base_of_v<std::exception, EncryptedDBError>);
static_assert(!std::is_polymorphic_v<SimpleTemplateException>);

TEST(DatabaseErrors, CarryTheirCodeAndFormattedMessage) {
  struct Case {
    std::string type;
    std::string message;
    std::string expected_type;
    std::string expected_message;
  };
  const EntryAlreadyExists already_exists("mail", "");
  const EntryDoesNotExist does_not_exist("bank", "vault");
  const EntryAlreadyHasProperty has_property("username", "mail");
  const PropertyDoesNotExist no_property("notes", "bank");
  const DatabaseLoadError load_error;
  const Case cases[] = {
      {already_exists.type, already_exists.message, "entry_already_exists",
       R"(An entry with name "mail" already exists in database "".)"},
      {does_not_exist.type, does_not_exist.message, "entry_does_not_exist",
       R"(Could not find an entry with name "bank" in database "vault".)"},
      {has_property.type, has_property.message, "entry_already_has_property",
       R"(A property with name "username" already exists in entity "mail".)"},
      {no_property.type, no_property.message, "property_does_not_exist",
       R"(Could not find a property "notes" in entry "bank".)"},
      {load_error.type, load_error.message, "database_load_error", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, c.expected_type);
    EXPECT_EQ(c.message, c.expected_message) << c.expected_type;
  }
  EXPECT_EQ(load_error.message_template, "Could not load database.");
}

TEST(DatabaseErrors, ArgumentsAreCopiedLiterallyNotFormatted) {
  const EntryDoesNotExist error("%s%d%n%%", "%s");
  EXPECT_EQ(error.message, R"(Could not find an entry with name "%s%d%n%%" in database "%s".)");
}

TEST(DatabaseErrors, AnArgumentEndsAtItsFirstZeroByte) {
  const EntryAlreadyExists error(std::string("ab\0cd", 5), std::string("\0x", 2));
  EXPECT_EQ(error.message, R"(An entry with name "ab" already exists in database "".)");
}

TEST(DatabaseErrors, LongMessagesAreCutTo8191Bytes) {
  const std::string name(9000, 'n');
  const EntryDoesNotExist error(name, "vault");
  const std::string opening = "Could not find an entry with name \"";
  ASSERT_EQ(error.message.size(), 8191u);
  EXPECT_EQ(error.message.substr(0, opening.size()), opening);
  EXPECT_EQ(error.message.substr(opening.size()), std::string(8191 - opening.size(), 'n'));
}

TEST(DatabaseErrors, MessageOfExactlyTheBufferLimitIsKeptWhole) {
  const std::string format = "%s";
  EXPECT_EQ(format_message(format, std::string(8191, 'x'), "").size(), 8191u);
  EXPECT_EQ(format_message(format, std::string(8192, 'x'), "").size(), 8191u);
  EXPECT_EQ(format_message("%s-%s", "a", "b"), "a-b");
}

TEST(DatabaseErrors, CopiesKeepEveryField) {
  const PropertyDoesNotExist original("p", "e");
  const PropertyDoesNotExist copy = original;
  EXPECT_EQ(copy.message, original.message);
  EXPECT_EQ(copy.type, original.type);
  EXPECT_EQ(copy.message_template, original.message_template);
}

// Which handler receives the thrown error, the inner one for std::exception
// tried first: 1 for std::exception, 2 for Base, 0 for neither.
template <class Base, class Error>
int handler_that_catches(const Error& error) {
  try {
    try {
      throw error;
    } catch (const std::exception&) {
      return 1;
    }
  } catch (const Base&) {
    return 2;
  } catch (...) {
    return 0;
  }
}

template <class Base>
void expect_base_catches_every_leaf() {
  EXPECT_EQ(handler_that_catches<Base>(DatabaseLoadError()), 2);
  EXPECT_EQ(handler_that_catches<Base>(EntryAlreadyExists("a", "b")), 2);
  EXPECT_EQ(handler_that_catches<Base>(EntryDoesNotExist("a", "b")), 2);
  EXPECT_EQ(handler_that_catches<Base>(EntryAlreadyHasProperty("a", "b")), 2);
  EXPECT_EQ(handler_that_catches<Base>(PropertyDoesNotExist("a", "b")), 2);
}

TEST(DatabaseErrors, EncryptedDBErrorCatchesAllFiveAndStdExceptionNone) {
  expect_base_catches_every_leaf<EncryptedDBError>();
}

TEST(DatabaseErrors, SimpleTemplateExceptionCatchesAllFive) {
  expect_base_catches_every_leaf<SimpleTemplateException>();
}

TEST(DatabaseErrors, CaughtThroughTheRootTheMessageIsThere) {
  try {
    throw EntryDoesNotExist("mail", "");
  } catch (const SimpleTemplateException& error) {
    EXPECT_EQ(error.message, R"(Could not find an entry with name "mail" in database "".)");
  }
}

}  // namespace
