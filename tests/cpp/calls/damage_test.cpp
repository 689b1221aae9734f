// Every call of the call layer on a damaged file: a small database and a small
// data file, cut at every length and with one bit flipped at every byte. Each
// call gives its documented answer for a file that does not open (or, where
// only the unread magic was hit, the answer the undamaged file gives), or an
// exception that the error mapping turns into an error with a code of its
// list; and on every failure path nothing below the storage root changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "calls/call_result.hpp"
#include "calls/calls_fixture.hpp"
#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "calls/raw_data_calls.hpp"
#include "calls/script_error.hpp"
#include "calls/sync_calls.hpp"
#include "storage/base64.hpp"
#include "storage/sealed_file.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;
using vault_storage::body_offset;
using vault_storage::nonce_size;
using vault_storage::salt_offset;
using vault_storage::salt_size;
using vault_storage::tag_size;

constexpr const char* passphrase = "pass";
constexpr const char* damaged_name = "/damaged/file";
constexpr const char* local_name = "/good/local";
constexpr const char* copy_name = "/copy/file";

// A file's bytes with a description of what was done to them.
struct Damage {
  std::string label;
  std::string bytes;
};

// Cut to every shorter length, and bit (index mod 8) flipped at every index.
std::vector<Damage> damages_of(const std::string& original) {
  std::vector<Damage> damages;
  for (std::size_t length = 0; length < original.size(); ++length) {
    damages.push_back({"cut to " + std::to_string(length) + " bytes", original.substr(0, length)});
  }
  for (std::size_t index = 0; index < original.size(); ++index) {
    std::string flipped = original;
    const int bit = static_cast<int>(index % 8);
    flipped[index] = static_cast<char>(flipped[index] ^ (1 << bit));
    damages.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(index) + " flipped",
                       std::move(flipped)});
  }
  return damages;
}

// The parts of a file's bytes as the calls see them.
std::string salt_of(const std::string& bytes) {
  return bytes.size() > salt_offset ? bytes.substr(salt_offset, salt_size) : "";
}
std::string body_of(const std::string& bytes) {
  return bytes.size() > body_offset ? bytes.substr(body_offset) : "";
}

// What a call gave: its answer as text, or the error its exception maps to.
struct Outcome {
  std::optional<std::string> answer;
  std::string code;

  static Outcome answered(std::string text) { return {std::move(text), {}}; }
  static Outcome failed(std::string code) { return {std::nullopt, std::move(code)}; }

  bool operator==(const Outcome& other) const { return answer == other.answer && code == other.code; }
  bool succeeded() const {
    return answer && (*answer == "true" || answer->find(R"("status": "success")") != std::string::npos);
  }
  std::string describe() const { return answer ? "answer " + *answer : "error " + code; }
};

std::string as_text(bool value) { return value ? "true" : "false"; }
std::string as_text(const std::string& value) { return value; }

template <class Call>
Outcome outcome_of(Call call, std::string& mapping_fault) {
  try {
    return Outcome::answered(as_text(call()));
  } catch (...) {
    const vault_calls::ScriptError error = vault_calls::describe_failure(std::current_exception());
    if (error.code.empty() || error.code == "internal_error" || error.message.empty()) {
      mapping_fault = "mapped to code \"" + error.code + "\", message \"" + error.message + "\"";
    }
    return Outcome::failed(error.code);
  }
}

std::string could_not_access(const std::string& type) {
  return vault_calls::failure_result(type, "Could not access database");
}

// One of the calls, run with the damaged file in the place the call reads.
struct CallCase {
  const char* label;
  // The call; the damaged file is at damaged_name, a good database at local_name.
  std::function<Outcome()> run;
  // Its documented outcome for damaged bytes that do not open.
  std::function<Outcome(const std::string& bytes)> broken;
  // The file the call may rewrite when it succeeds; empty for calls that only read.
  const char* writes;
  // A check of what a successful write left; "" when it is right.
  std::function<std::string()> after_success;
};

// A path as the tree below names it: one separator throughout ("a/b" and
// "a\\b" are one file on Windows).
std::string key_of(const fs::path& path) { return path.lexically_normal().string(); }

// Every file below dir with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(dir)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    tree[key_of(entry.path())] = entry.is_regular_file() ? read_file(entry.path()) : "<directory>";
  }
  return tree;
}

enum class Kind { database, data_file };

struct DamageCase {
  Kind kind;
  const char* call;
  std::string label;
};

void PrintTo(const DamageCase& damage_case, std::ostream* out) { *out << damage_case.label; }

class DamagedFile : public test_support::CallsTest, public testing::WithParamInterface<DamageCase> {
 protected:
  void SetUp() override {
    if (GetParam().kind == Kind::database) {
      ASSERT_TRUE(vault_calls::create_db(context, damaged_name, passphrase));
      ASSERT_EQ(vault_calls::create_entry(context, damaged_name, passphrase,
                                          R"({"entry_name": "mail", "password": "pw"})"),
                R"({"data": "mail", "status": "success"})");
    } else {
      ASSERT_TRUE(vault_calls::write_data(context, damaged_name, passphrase, "some data text"));
    }
    ASSERT_TRUE(vault_calls::create_db(context, "/good/remote", passphrase));
    ASSERT_TRUE(vault_calls::create_db(context, local_name, passphrase));
    remote_salt = vault_calls::fetch_salt(context, "/good/remote");
    remote_content = vault_calls::fetch_encrypted(context, "/good/remote");
    original = read_file(file(damaged_name));
    local = read_file(file(local_name));
  }

  // Puts bytes at the damaged file's place, and the good local database back.
  void lay_out(const std::string& bytes) {
    write_file(file(damaged_name), bytes);
    write_file(file(local_name), local);
    fs::remove(file(copy_name));
  }

  std::vector<CallCase> cases();

  std::string original;
  std::string local;
  std::string remote_salt;
  std::string remote_content;
  // The bytes at the damaged file's place for the run under way.
  std::string laid_out;
  std::string mapping_fault;
};

std::vector<CallCase> DamagedFile::cases() {
  const auto& ctx = context;
  auto outcome = [this](auto call) { return outcome_of(call, mapping_fault); };
  auto answered = [](std::string text) { return [text](const std::string&) { return Outcome::answered(text); }; };
  // The remote texts of the damaged bytes, as another device would send them.
  auto remote_salt_text = [this] { return vault_base_64::encode(salt_of(laid_out)); };
  auto remote_content_text = [this] { return vault_base_64::encode(body_of(laid_out)); };
  // The decoding of a remote copy: content first, then the salt, then the tag.
  auto remote_checks = [](const std::string& bytes) -> std::optional<Outcome> {
    if (body_of(bytes).size() < nonce_size) return Outcome::failed("invalid_sealed_data");
    if (salt_of(bytes).size() != salt_size) return Outcome::failed("invalid_salt");
    return std::nullopt;
  };
  const std::string entry_data = R"({"entry_name": "new"})";
  const std::string edit_data = R"({"entry_name": "mail", "password": "changed"})";
  return {
      {"createDB", [=] { return outcome([&] { return vault_calls::create_db(ctx, damaged_name, passphrase); }); },
       answered("true"), damaged_name,
       [&ctx] { return vault_calls::check_key(ctx, damaged_name, passphrase) ? "" : "the new database does not open"; }},
      {"databaseExists", [=] { return outcome([&] { return vault_calls::database_exists(ctx, damaged_name); }); },
       answered("true"), nullptr, nullptr},
      {"checkKey", [=] { return outcome([&] { return vault_calls::check_key(ctx, damaged_name, passphrase); }); },
       answered("false"), nullptr, nullptr},
      {"fetchSalt", [=] { return outcome([&] { return vault_calls::fetch_salt(ctx, damaged_name); }); },
       [](const std::string& bytes) { return Outcome::answered(vault_base_64::encode(salt_of(bytes))); },
       nullptr, nullptr},
      {"fetchEncrypted", [=] { return outcome([&] { return vault_calls::fetch_encrypted(ctx, damaged_name); }); },
       [](const std::string& bytes) {
         const std::string body = body_of(bytes);
         return body.size() < nonce_size ? Outcome::failed("invalid_sealed_data")
                                         : Outcome::answered(vault_base_64::encode(body));
       },
       nullptr, nullptr},
      {"fetchEntries", [=] { return outcome([&] { return vault_calls::fetch_entries(ctx, damaged_name, passphrase); }); },
       answered(could_not_access("invalid")), nullptr, nullptr},
      {"fetchEntry",
       [=] { return outcome([&] { return vault_calls::fetch_entry(ctx, damaged_name, passphrase, "mail"); }); },
       answered(could_not_access("db_error")), nullptr, nullptr},
      {"createEntry",
       [=] { return outcome([&] { return vault_calls::create_entry(ctx, damaged_name, passphrase, entry_data); }); },
       answered(could_not_access("db_error")), damaged_name, nullptr},
      {"editEntry",
       [=] { return outcome([&] { return vault_calls::edit_entry(ctx, damaged_name, passphrase, edit_data); }); },
       answered(could_not_access("db_error")), damaged_name, nullptr},
      {"readData", [=] { return outcome([&] { return vault_calls::read_data(ctx, damaged_name, passphrase); }); },
       answered(""), nullptr, nullptr},
      {"writeData",
       [=] { return outcome([&] { return vault_calls::write_data(ctx, damaged_name, passphrase, "new text"); }); },
       answered("true"), damaged_name,
       [&ctx] { return vault_calls::read_data(ctx, damaged_name, passphrase) == "new text" ? "" : "new text not read back"; }},
      {"mergeDb into it",
       [=] {
         return outcome([&] {
           return vault_calls::merge_db(ctx, damaged_name, passphrase, passphrase, remote_salt, remote_content);
         });
       },
       [](const std::string& bytes) {
         // A ciphertext shorter than its tag cannot be opened at all.
         return Outcome::failed(body_of(bytes).size() < nonce_size + tag_size ? "invalid_sealed_data"
                                                                              : "database_load_error");
       },
       damaged_name, nullptr},
      {"mergeDb from it",
       [=] {
         return outcome([&] {
           return vault_calls::merge_db(ctx, local_name, passphrase, passphrase, remote_salt_text(),
                                        remote_content_text());
         });
       },
       [=](const std::string& bytes) {
         if (auto refused = remote_checks(bytes)) return *refused;
         if (body_of(bytes).size() < nonce_size + tag_size) return Outcome::failed("invalid_sealed_data");
         return Outcome::answered(R"({"passphrase_conflict": true, "push_pending": false, "status": "error"})");
       },
       local_name, nullptr},
      {"createDbFromRemote from it",
       [=] {
         return outcome([&] {
           return vault_calls::create_db_from_remote(ctx, copy_name, remote_salt_text(), remote_content_text());
         });
       },
       [=](const std::string& bytes) {
         if (auto refused = remote_checks(bytes)) return *refused;
         return Outcome::answered("true");
       },
       copy_name,
       [this] {
         const std::string expected = std::string(vault_storage::file_magic) + salt_of(laid_out) + body_of(laid_out);
         return read_file(file(copy_name)) == expected ? "" : "the copy is not magic, salt and body";
       }},
  };
}

// Whether damaged bytes still open as the original does: only the magic,
// which no call reads, was hit.
bool still_opens(const std::string& damaged, const std::string& original) {
  return damaged.size() == original.size() && body_of(damaged) == body_of(original) &&
         salt_of(damaged) == salt_of(original);
}

TEST_P(DamagedFile, GivesItsDocumentedOutcomeAndWritesNothingOnFailure) {
  std::vector<CallCase> all = cases();
  const CallCase* found = nullptr;
  for (const CallCase& candidate : all) {
    if (candidate.label == std::string(GetParam().call)) found = &candidate;
  }
  ASSERT_NE(found, nullptr);
  const CallCase& call = *found;

  laid_out = original;
  lay_out(original);
  const Outcome undamaged = call.run();
  ASSERT_EQ(mapping_fault, "");

  std::vector<std::string> faults;
  const fs::path storage = root / "zuvuroridur";
  const std::vector<Damage> damages = damages_of(original);
  for (const Damage& damage : damages) {
    laid_out = damage.bytes;
    lay_out(damage.bytes);
    const auto before = tree_of(storage);
    mapping_fault.clear();
    const Outcome got = call.run();
    const Outcome expected = still_opens(damage.bytes, original) ? undamaged : call.broken(damage.bytes);

    auto fault = [&](const std::string& what) { faults.push_back(damage.label + ": " + what); };
    if (!mapping_fault.empty()) fault(mapping_fault);
    if (!(got == expected)) fault(got.describe() + ", expected " + expected.describe());

    auto after = tree_of(storage);
    if (got.succeeded() && call.writes != nullptr) {
      const std::string written = key_of(file(call.writes));
      if (after.erase(written) == 0) fault("the file it saves is missing");
      auto unchanged = before;
      unchanged.erase(written);
      if (after != unchanged) fault("files other than the one it saves changed");
      if (call.after_success) {
        if (const std::string wrong = call.after_success(); !wrong.empty()) fault(wrong);
      }
    } else if (after != before) {
      fault("files changed on a failure or read");
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << damages.size() << " damaged files:\n"
                              << [&] {
                                   std::string lines;
                                   for (const std::string& line : faults) lines += line + "\n";
                                   return lines;
                                 }();
}

std::vector<DamageCase> every_call_on_both_kinds() {
  const char* calls[] = {"createDB",   "databaseExists", "checkKey",  "fetchSalt",       "fetchEncrypted",
                         "fetchEntries", "fetchEntry",   "createEntry", "editEntry",     "readData",
                         "writeData",  "mergeDb into it", "mergeDb from it", "createDbFromRemote from it"};
  std::vector<DamageCase> all;
  for (const auto& [kind, kind_label] : {std::pair{Kind::database, "Database"}, std::pair{Kind::data_file, "DataFile"}}) {
    for (const char* call : calls) {
      std::string label = std::string(kind_label) + "_";
      for (const char* c = call; *c != '\0'; ++c) {
        if (*c != ' ') label += *c;
      }
      all.push_back({kind, call, label});
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, DamagedFile, testing::ValuesIn(every_call_on_both_kinds()),
                         [](const testing::TestParamInfo<DamageCase>& info) { return info.param.label; });

}  // namespace
