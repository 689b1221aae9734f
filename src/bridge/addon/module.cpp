// Registration of the module "bridge" and its function table.

#include <napi.h>

#include "bridge/addon/conversions.hpp"
#include "bridge/addon/frame.hpp"
#include "bridge/core/data_calls.hpp"
#include "bridge/core/database_calls.hpp"
#include "bridge/core/entry_calls.hpp"
#include "sync/sync_calls.hpp"

namespace vault_bridge {
namespace {

// The message is kept as a bare pointer, so it must outlive the table; the string literals used in
// the rows do. A check's place in its row's list decides which argument it applies to.
constexpr ArgumentCheck string(const char* message) { return {ArgumentType::String, message}; }
constexpr ArgumentCheck number(const char* message) { return {ArgumentType::Number, message}; }
constexpr const char* wrong = "Wrong arguments";

// The 14 functions in registration order.
const std::vector<FunctionRow>& function_table() {
  // Built on the first call and kept until the process ends, which the callbacks rely on because
  // each holds the address of its row. The count is written by hand beside the checks and the two
  // may differ, so a new argument means changing the count, its message and the list together.
  static const std::vector<FunctionRow> table{
      {"createDB", 2, "createDB takes 2 arguments",
       {string("First argument should be a string"), string("Second argument should be a string")},
       body_of<create_db>},
      {"databaseExists", 1, "databaseExists takes 1 arguments", {string(wrong)},
       body_of<database_exists>},
      {"fetchEntries", 2, "fetchEntries takes 2 arguments", {string(wrong), string(wrong)},
       body_of<fetch_entries>},
      {"fetchEntry", 3, "fetchEntry takes 3 arguments",
       {string(wrong), string(wrong), string(wrong)}, body_of<fetch_entry>},
      {"createEntry", 3, "createEntry takes 3 arguments",
       {string(wrong), string(wrong), string(wrong)}, body_of<create_entry>},
      // Only the name is checked; the host's own conversion error surfaces for the rest.
      {"editEntry", 3, "editEntry takes 3 arguments", {string(wrong)}, body_of<edit_entry>},
      {"checkKey", 2, "checkKey takes 2 arguments", {string(wrong), string(wrong)},
       body_of<check_key>},
      {"generatePassword", 2, "generatePassword takes 2 arguments",
       {number("Size should be an integer"), string("Population should be a string")},
       body_of<generate_password>},
      {"fetchSalt", 1, "fetchSalt takes 1 arguments", {string(wrong)}, body_of<fetch_salt>},
      {"fetchEncrypted", 1, "fetchEncrypted takes 1 arguments", {string(wrong)},
       body_of<vault_sync::fetch_encrypted>},
      {"mergeDb", 5, "mergeDb takes 5 arguments",
       {string("database_name must be a string"), string("passphrase must be a string"),
        string("remote_passphrase must be a string"), string("salt must be a string"),
        string("content must be a string")},
       body_of<vault_sync::merge_db>},
      {"createDbFromRemote", 3, "createDbFromRemote takes 3 arguments",
       {string("database_name must be a string"), string("salt must be a string"),
        string("content must be a string")},
       body_of<vault_sync::create_db_from_remote>},
      {"writeData", 3, "writeData takes 3 arguments", {string(wrong), string(wrong), string(wrong)},
       body_of<write_data>},
      {"readData", 2, "readData takes 2 arguments", {string(wrong), string(wrong)},
       body_of<read_data>},
  };
  return table;
}

}  // namespace

Napi::Object init(Napi::Env env, Napi::Object exports) {
  // The loop variable has to be a reference: its address becomes the callback's data, and a copy
  // would be gone by the time a script calls. The cast drops const only because the host takes a
  // plain void pointer; writing through it would be undefined, since the rows are const.
  for (const FunctionRow& row : function_table()) {
    // No name of its own: the function's name property is "".
    exports.Set(row.export_name,
                Napi::Function::New(env, call_entry, nullptr, const_cast<FunctionRow*>(&row)));
  }
  return exports;
}

}  // namespace vault_bridge

// NODE_API_MODULE pastes the function's name into a new identifier, so it cannot take the
// qualified vault_bridge::init. This function at global scope gives it a plain name.
static Napi::Object init_bridge(Napi::Env env, Napi::Object exports) {
  return vault_bridge::init(env, exports);
}

NODE_API_MODULE(bridge, init_bridge)
