/*
 * Pairs each script function name with its argument checks and its bound C++ call, and exports the
 * pairs as callable functions. Each function carries its row as callback data, which the entry
 * callback reads to check the arguments before it runs the bound call. The synchronous and
 * asynchronous modules register the same rows and differ only in the entry they pass.
 */
#include "addon/function_table.hpp"

#include "addon/conversions.hpp"
#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/password_calls.hpp"
#include "calls/raw_data_calls.hpp"
#include "calls/sync_calls.hpp"

namespace vault_addon {
namespace {

using namespace vault_calls;

// Only the pointer is stored, so message must outlive the table, as a string literal does.
constexpr ArgumentCheck string(const char* message) { return {ArgumentType::String, message}; }
constexpr ArgumentCheck number(const char* message) { return {ArgumentType::Number, message}; }
constexpr const char* wrong = "Wrong arguments";

}  // namespace

const std::vector<FunctionRow>& function_table() {
  // Built on first use. Checks run in argument order after the count check, and the first failure
  // supplies the message: a mergeDb call with the right count but numbers in second and third
  // place reports only the passphrase.
  static const std::vector<FunctionRow> table{
      {"createDB",
       {string("First argument should be a string"), string("Second argument should be a string")},
       bind<create_db>},
      {"databaseExists", {string(wrong)}, bind<database_exists>},
      {"fetchEntries", {string(wrong), string(wrong)}, bind<fetch_entries>},
      {"fetchEntry", {string(wrong), string(wrong), string(wrong)}, bind<fetch_entry>},
      {"createEntry", {string(wrong), string(wrong), string(wrong)}, bind<create_entry>},
      // Only the name is checked; the host's own conversion error surfaces for the rest.
      {"editEntry", {string(wrong)}, bind<edit_entry>},
      {"checkKey", {string(wrong), string(wrong)}, bind<check_key>},
      {"generatePassword",
       {number("Size should be an integer"), string("Population should be a string")},
       bind<generate_password>},
      {"fetchSalt", {string(wrong)}, bind<fetch_salt>},
      {"fetchEncrypted", {string(wrong)}, bind<fetch_encrypted>},
      {"mergeDb",
       {string("database_name must be a string"), string("passphrase must be a string"),
        string("remote_passphrase must be a string"), string("salt must be a string"),
        string("content must be a string")},
       bind<merge_db>},
      {"createDbFromRemote",
       {string("database_name must be a string"), string("salt must be a string"),
        string("content must be a string")},
       bind<create_db_from_remote>},
      {"writeData", {string(wrong), string(wrong), string(wrong)}, bind<write_data>},
      {"readData", {string(wrong), string(wrong)}, bind<read_data>},
  };
  return table;
}

Napi::Object register_functions(Napi::Env env, Napi::Object exports, Body entry) {
  for (const FunctionRow& row : function_table()) {
    // The callback keeps the row's address, so the table must not grow or move once registered.
    // The cast only fits the void pointer parameter; both entries read the row as const.
    exports.Set(row.export_name,
                Napi::Function::New(env, entry, nullptr, const_cast<FunctionRow*>(&row)));
  }
  return exports;
}

}  // namespace vault_addon
