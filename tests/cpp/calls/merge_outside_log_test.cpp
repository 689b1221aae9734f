// Entries that a document's log does not carry (as a damaged copy or another
// client leaves them) survive mergeDb with the document's own copy, on either
// side (the vault's merge: tests/js/merge_outside_log.test.js).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/calls_fixture.hpp"
#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/raw_data_calls.hpp"
#include "calls/sync_calls.hpp"

namespace {

// Both entries outside the log: it is missing, of another type, or holds
// other entries.
const char* const documents[] = {
    R"({"entries": {"bank": {"name": "bank", "properties": {"password": "b"}}, "mail": {"name": "mail", "properties": {"password": "m"}}}})",
    R"({"entries": {"bank": {"name": "bank", "properties": {"password": "b"}}, "mail": {"name": "mail", "properties": {"password": "m"}}}, "log": "damaged"})",
    R"({"entries": {"bank": {"name": "bank", "properties": {"password": "b"}}, "mail": {"name": "mail", "properties": {"password": "m"}}}, "log": [{"action": "ADD", "id": "r1", "parent_id": "", "t": "5", "entry_name": "shop", "entry": {"name": "shop", "properties": {}}}, {"action": "REMOVE", "id": "r2", "parent_id": "r1", "t": "6", "entry_name": "shop", "entry": {"name": "shop", "properties": {}}}]})",
};

class EntriesOutsideTheLog : public test_support::CallsTest,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  EntriesOutsideTheLog() {
    // The document, sealed under "pass", as a remote copy and as the local file.
    EXPECT_TRUE(vault_calls::write_data(context, "copy", "pass", GetParam()));
    salt = vault_calls::fetch_salt(context, "copy");
    content = vault_calls::fetch_encrypted(context, "copy");
  }

  std::string fetch_entries(const std::string& name) {
    return vault_calls::fetch_entries(context, name, "pass");
  }

  std::string salt;
  std::string content;
};

const std::string both_entries = R"({"data": ["bank", "mail"], "status": "success"})";

TEST_P(EntriesOutsideTheLog, MergeDbKeepsThemOnEitherSide) {
  ASSERT_TRUE(vault_calls::create_db_from_remote(context, "db", salt, content));
  EXPECT_EQ(vault_calls::merge_db(context, "db", "pass", "pass", salt, content),
            R"({"passphrase_conflict": false, "push_pending": false, "status": "success"})");
  EXPECT_EQ(fetch_entries("db"), both_entries);
  // Merged again with the copy, nothing is left to push.
  EXPECT_EQ(vault_calls::merge_db(context, "db", "pass", "pass", salt, content),
            R"({"passphrase_conflict": false, "push_pending": false, "status": "success"})");
  EXPECT_EQ(fetch_entries("db"), both_entries);

  // The copy as the remote side, into a database that lacks them.
  ASSERT_TRUE(vault_calls::create_db(context, "empty", "pass"));
  EXPECT_EQ(vault_calls::merge_db(context, "empty", "pass", "pass", salt, content),
            R"({"passphrase_conflict": false, "push_pending": false, "status": "success"})");
  EXPECT_EQ(fetch_entries("empty"), both_entries);
}

INSTANTIATE_TEST_SUITE_P(Documents, EntriesOutsideTheLog, ::testing::ValuesIn(documents));

}  // namespace
