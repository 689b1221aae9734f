#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/errors.hpp"
#include "data/model.hpp"
#include "support/model/entry_edits.hpp"
#include "support/step_clock.hpp"

namespace {

using vault_data::Clock;
using vault_data::Entry;
using vault_data::Properties;

// Reads hand out copies: changing what get_property gave leaves the entry alone.
static_assert(std::is_same_v<decltype(get_property(std::declval<const Entry&>(), "")), vault_data::Plaintext>);

// Shared by the fixture, the tables and the expected results, so a change here alters what several
// tests expect.
const Properties mail_properties{{"username", "u"}, {"password", "p"}};

class EntryProperties : public testing::Test {
 protected:
  // Starts at 500 so that a reading can't be mistaken for 0, the edited time of an entry that was
  // never changed.
  test_support::StepClock clock{500};
  Entry entry{"mail", mail_properties};
};

TEST_F(EntryProperties, EntryBuiltFromNameAndPropertiesIsNeverEdited) {
  EXPECT_EQ(entry.name, "mail");
  EXPECT_EQ(entry.properties, mail_properties);
  EXPECT_EQ(entry.edited, 0);
  EXPECT_EQ(Entry().edited, 0);
}

// One successful change and the full set of properties expected after it, so that an unwanted side
// effect on another property shows up too.
struct ChangeCase {
  const char* label;
  std::function<void(Entry&, const Clock&)> change;
  Properties after;
};

// Every change reads the clock once, after it succeeds, into edited.
TEST_F(EntryProperties, EachChangeGivesItsPropertiesAndSetsEditedFromOneReading) {
  const ChangeCase cases[] = {
      {"add with a value", [](Entry& e, const Clock& c) { add_property(e, "notes", "n", c); },
       {{"notes", "n"}, {"password", "p"}, {"username", "u"}}},
      {"add with an empty value", [](Entry& e, const Clock& c) { add_property(e, "url", "", c); },
       {{"password", "p"}, {"url", ""}, {"username", "u"}}},
      {"add without a value", [](Entry& e, const Clock& c) { add_property(e, "notes", c); },
       {{"notes", ""}, {"password", "p"}, {"username", "u"}}},
      {"set overwrites", [](Entry& e, const Clock& c) { set_property(e, "username", "other", c); },
       {{"password", "p"}, {"username", "other"}}},
      {"set inserts", [](Entry& e, const Clock& c) { set_property(e, "notes", "n", c); },
       {{"notes", "n"}, {"password", "p"}, {"username", "u"}}},
      {"remove", [](Entry& e, const Clock& c) { remove_property(e, "password", c); },
       {{"username", "u"}}},
      {"touch", [](Entry& e, const Clock& c) { touch(e, c); }, mail_properties},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.label);
    Entry changed("mail", mail_properties);
    test_support::StepClock case_clock{500};
    c.change(changed, case_clock);
    EXPECT_EQ(changed.properties, c.after);
    EXPECT_EQ(changed.edited, 500);
    EXPECT_EQ(case_clock.peek(), 501);
    EXPECT_EQ(changed.name, "mail");
  }
}

// The error is described by its code and message, not by its C++ type, so one handler for the
// common base can check all the cases.
struct FailureCase {
  const char* label;
  std::function<void(Entry&, const Clock&)> fail;
  std::string type;
  std::string message;
};

// A failed operation throws its error and changes nothing, the clock unread.
TEST_F(EntryProperties, FailedOperationsThrowTheirErrorAndChangeNothing) {
  std::vector<FailureCase> cases{
      {"add of an existing property",
       [](Entry& e, const Clock& c) { add_property(e, "username", "other", c); },
       "entry_already_has_property",
       R"(A property with name "username" already exists in entity "mail".)"},
      {"add without a value of an existing property",
       [](Entry& e, const Clock& c) { add_property(e, "password", c); },
       "entry_already_has_property",
       R"(A property with name "password" already exists in entity "mail".)"},
  };
  // Names are matched exactly: no case folding, no trimming.
  for (const std::string missing : {"notes", "Username", "username "}) {
    const std::string message = "Could not find a property \"" + missing + "\" in entry \"mail\".";
    cases.push_back({"get", [missing](Entry& e, const Clock&) { (void)get_property(e, missing); },
                     "property_does_not_exist", message});
    cases.push_back({"remove", [missing](Entry& e, const Clock& c) { remove_property(e, missing, c); },
                     "property_does_not_exist", message});
  }
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": " + c.message);
    try {
      c.fail(entry, clock);
      ADD_FAILURE() << "nothing thrown";
    } catch (const vault_data::EncryptedDBError& error) {
      EXPECT_EQ(error.type, c.type);
      EXPECT_EQ(error.message, c.message);
    }
    EXPECT_EQ(entry.properties, mail_properties);
    EXPECT_EQ(entry.edited, 0);
    EXPECT_EQ(clock.peek(), 500);
  }
}

TEST_F(EntryProperties, GetPropertyReadsTheValue) {
  EXPECT_EQ(get_property(entry, "password"), "p");
  EXPECT_EQ(get_property(entry, "username"), "u");
  EXPECT_EQ(clock.peek(), 500);
}

TEST_F(EntryProperties, PropertyNamesComeInByteOrder) {
  set_property(entry, "B", "", clock);
  set_property(entry, "ab", "", clock);
  set_property(entry, "a", "", clock);
  EXPECT_EQ(property_names(entry),
            (std::vector<std::string>{"B", "a", "ab", "password", "username"}));
}

}  // namespace
