#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/errors.hpp"
#include "data/model.hpp"
#include "support/step_clock.hpp"

namespace {

using vault_data::Entry;
using vault_data::EntryAlreadyHasProperty;
using vault_data::PropertyDoesNotExist;

class EntryProperties : public testing::Test {
 protected:
  test_support::StepClock clock{500};
  Entry entry{"mail", {{"username", "u"}, {"password", "p"}}};
};

TEST_F(EntryProperties, EntryBuiltFromNameAndPropertiesIsNeverEdited) {
  EXPECT_EQ(entry.name, "mail");
  EXPECT_EQ(entry.edited, 0);
  EXPECT_EQ(Entry().edited, 0);
}

TEST_F(EntryProperties, AddPropertyInsertsAndSetsEdited) {
  entry.add_property("notes", "n", clock);
  EXPECT_EQ(entry.get_property("notes"), "n");
  EXPECT_EQ(entry.edited, 500);
  entry.add_property("url", "" , clock);
  EXPECT_EQ(entry.get_property("url"), "");
  EXPECT_EQ(entry.edited, 501);
}

TEST_F(EntryProperties, AddPropertyValueDefaultsToEmpty) {
  entry.add_property("notes", clock);
  EXPECT_EQ(entry.get_property("notes"), "");
  EXPECT_EQ(entry.edited, 500);
}

TEST_F(EntryProperties, AddOfAnExistingPropertyThrowsAndChangesNothing) {
  try {
    entry.add_property("username", "other", clock);
    FAIL() << "no EntryAlreadyHasProperty";
  } catch (const EntryAlreadyHasProperty& error) {
    EXPECT_EQ(error.message, R"(A property with name "username" already exists in entity "mail".)");
  }
  EXPECT_EQ(entry.get_property("username"), "u");
  EXPECT_EQ(entry.edited, 0);
  EXPECT_EQ(clock.peek(), 500) << "the clock is read only after the check";
}

TEST_F(EntryProperties, SetPropertyOverwritesOrInserts) {
  entry.set_property("username", "other", clock);
  EXPECT_EQ(entry.get_property("username"), "other");
  EXPECT_EQ(entry.edited, 500);
  entry.set_property("notes", "n", clock);
  EXPECT_EQ(entry.get_property("notes"), "n");
  EXPECT_EQ(entry.edited, 501);
}

TEST_F(EntryProperties, RemovePropertyErasesAndSetsEdited) {
  entry.remove_property("password", clock);
  EXPECT_EQ(entry.property_names(), std::vector<std::string>{"username"});
  EXPECT_EQ(entry.edited, 500);
}

TEST_F(EntryProperties, MissingPropertyThrowsPropertyDoesNotExistAndChangesNothing) {
  const Entry before = entry;
  for (const std::string missing : {"notes", "Username", "username "}) {
    SCOPED_TRACE(missing);
    EXPECT_THROW(entry.get_property(missing), PropertyDoesNotExist);
    try {
      entry.remove_property(missing, clock);
      ADD_FAILURE() << "no PropertyDoesNotExist";
    } catch (const PropertyDoesNotExist& error) {
      EXPECT_EQ(error.message, "Could not find a property \"" + missing + "\" in entry \"mail\".");
    }
  }
  EXPECT_EQ(entry.properties, before.properties);
  EXPECT_EQ(entry.edited, 0);
}

TEST_F(EntryProperties, GetPropertyReturnsACopy) {
  std::string value = entry.get_property("password");
  value += "changed";
  EXPECT_EQ(entry.get_property("password"), "p");
}

TEST_F(EntryProperties, PropertyNamesComeInByteOrder) {
  entry.set_property("B", "", clock);
  entry.set_property("ab", "", clock);
  entry.set_property("a", "", clock);
  EXPECT_EQ(entry.property_names(),
            (std::vector<std::string>{"B", "a", "ab", "password", "username"}));
}

TEST_F(EntryProperties, TouchSetsEditedOnly) {
  entry.touch(clock);
  EXPECT_EQ(entry.edited, 500);
  EXPECT_EQ(entry.properties.size(), 2u);
}

}  // namespace
