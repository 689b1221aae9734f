// The entry data of createEntry and editEntry, through the calls themselves,
// on a small database in a temporary storage root with a quick key derivation.
//
// For each input the database is put back to its two entries, "mail" and
// "bank"; then editEntry, createEntry twice and editEntry again run with the
// input as entry data. Properties:
// - every answer is a well-formed CallResult that the module's own reader
//   reads back, and no call throws;
// - the outcome is the documented one: "invalid_data" for a text that is not
//   one JSON text; otherwise editEntry answers "entry_does_not_exist" for a name
//   the database lacks and success with the entry for one it has, createEntry
//   "entry_already_exists" for a name it has and success echoing "entry_name"
//   for one it lacks;
// - a refusal leaves the file byte for byte as it was, a success leaves a
//   database that loads and holds the entry the data describes (its name and
//   exactly notes, password and username, "" where missing or not a string)
//   beside the others, unchanged.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "calls/call_context.hpp"
#include "calls/database_calls.hpp"
#include "calls/entry_calls.hpp"
#include "data/document.hpp"
#include "fixed_clock.hpp"
#include "harness.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "storage/native_file_system.hpp"
#include "storage/sealed_file.hpp"
#include "support/quick_keys.hpp"
#include "support/temp_dir.hpp"
#include "support/model/database.hpp"

namespace {

using fuzz_support::require;
using vault_data::Properties;

constexpr std::string_view database_name = "/fuzzed";
constexpr std::string_view passphrase = "correct horse";

std::string contents_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A storage root of its own for the whole run, in memory where the system has
// such a directory, since every save syncs the file.
class Storage {
 public:
  Storage() {
    const std::filesystem::path parent =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                            : std::filesystem::temp_directory_path();
    root_ = test_support::make_fresh_directory(parent, "bridge-fuzz-");
    context_.emplace(vault_calls::CallContext{
        vault_calls::StorageLocation((root_ / "zuvuroridur").string()),
        &vault_storage::native_file_system(), &derivation_, &clock_,
        &vault_storage::system_uptime_clock()});

    require(vault_calls::create_db(*context_, database_name, passphrase), "the database is made");
    for (const char* data : {R"({"entry_name": "mail", "username": "ann", "password": "pw"})",
                             R"({"entry_name": "bank", "notes": "pin 0000"})"}) {
      require(vault_calls::create_entry(*context_, database_name, passphrase, data).find(
                  "\"success\"") != std::string::npos,
              "the database gets its entries");
    }
    seed_ = contents_of(path());
    seed_entries_ = load_entries();
    require(seed_entries_.size() == 2, "the database holds its two entries");
  }
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const vault_calls::CallContext& context() const { return *context_; }
  std::filesystem::path path() const { return context_->storage.path_of(database_name); }
  const std::map<vault_data::Plaintext, Properties>& seed_entries() const { return seed_entries_; }

  void reset() const {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << seed_;
    require(out.good(), "the database is put back");
  }

  // The entries of the file as it is now; fails the run when it does not load.
  std::map<vault_data::Plaintext, Properties> load_entries() const {
    const vault_storage::OpenedFile opened = vault_storage::open_with_passphrase(
        context_->file_of(database_name), passphrase, derivation_);
    std::map<vault_data::Plaintext, Properties> entries;
    for (const auto& [name, entry] :
         vault_data::database_from_text(opened.plaintext.view(), clock_).entries) {
      require(entry.name == name, "every entry is kept under its own name");
      entries.emplace(name, entry.properties);
    }
    return entries;
  }

 private:
  std::filesystem::path root_;
  fuzz_support::FixedClock clock_;
  test_support::QuickDerivation derivation_;
  std::optional<vault_calls::CallContext> context_;
  std::string seed_;
  std::map<vault_data::Plaintext, Properties> seed_entries_;
};

const Storage& storage() {
  static const Storage instance;
  return instance;
}

struct Answer {
  std::optional<vault_json::ParsedText> parsed;
  std::string_view status() const { return vault_json::string_member(parsed->root(), "status"); }
  std::string_view type() const { return vault_json::string_member(parsed->root(), "type"); }
  std::optional<vault_json::Element> data() const {
    return vault_json::member(parsed->root(), "data");
  }
};

Answer read_answer(const std::string& text) {
  Answer answer{vault_json::ParsedText::parse(text)};
  require(answer.parsed.has_value(), "the answer is one JSON text the module reads back");
  if (answer.status() == "error") {
    require(vault_json::member(answer.parsed->root(), "error").has_value() &&
                vault_json::member(answer.parsed->root(), "error")->is_string(),
            "a failure carries its message");
  } else {
    require(answer.status() == "success" && answer.data().has_value(),
            "the answer is a success with data or an error");
  }
  return answer;
}

std::string text_of(vault_json::Element element) {
  return vault_json::to_text(vault_json::to_value(element));
}

// What entry data describes: its name and exactly the three properties.
struct DescribedEntry {
  std::string name;
  Properties properties;
};

DescribedEntry described_by(vault_json::Element data) {
  auto read = [&](std::string_view key) { return std::string(vault_json::string_member(data, key)); };
  return {read("entry_name"),
          {{"notes", read("notes")}, {"password", read("password")}, {"username", read("username")}}};
}

void require_unchanged(const std::string& before) {
  require(contents_of(storage().path()) == before, "a refusal leaves the file as it was");
}

// The entries after a success: the ones before, with the described one set.
void require_entries(std::map<vault_data::Plaintext, Properties> expected, const DescribedEntry& entry) {
  expected[entry.name] = entry.properties;
  require(storage().load_entries() == expected, "the database holds the entry the data describes");
}

void require_refusal(const Answer& answer, std::string_view type) {
  require(answer.status() == "error" && answer.type() == type, "the documented refusal");
}

void check_edit(std::string_view input, const std::optional<vault_json::ParsedText>& data,
                const std::map<vault_data::Plaintext, Properties>& entries) {
  const std::string before = contents_of(storage().path());
  const Answer answer = read_answer(
      vault_calls::edit_entry(storage().context(), database_name, passphrase, input));
  if (!data) {
    require_refusal(answer, "invalid_data");
    return require_unchanged(before);
  }
  const DescribedEntry entry = described_by(data->root());
  if (entries.count(entry.name) == 0) {
    require_refusal(answer, "entry_does_not_exist");
    return require_unchanged(before);
  }
  require(answer.status() == "success", "an entry the database has is edited");
  const vault_data::Entry edited = vault_data::entry_from_json(*answer.data());
  require(edited.name == entry.name && edited.properties == entry.properties,
          "the answer is the entry as edited");
  require_entries(entries, entry);
}

void check_create(std::string_view input, const std::optional<vault_json::ParsedText>& data,
                  const std::map<vault_data::Plaintext, Properties>& entries) {
  const std::string before = contents_of(storage().path());
  const Answer answer = read_answer(
      vault_calls::create_entry(storage().context(), database_name, passphrase, input));
  if (!data) {
    require_refusal(answer, "invalid_data");
    return require_unchanged(before);
  }
  const DescribedEntry entry = described_by(data->root());
  if (entries.count(entry.name) != 0) {
    require_refusal(answer, "entry_already_exists");
    return require_unchanged(before);
  }
  require(answer.status() == "success", "an entry the database lacks is created");
  const auto echoed = vault_json::member(data->root(), "entry_name");
  require(text_of(*answer.data()) == (echoed ? text_of(*echoed) : "null"),
          "the answer echoes entry_name as given");
  require_entries(entries, entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input = fuzz_support::text_of(bytes, size);
  const auto data = vault_json::ParsedText::parse(input);
  storage().reset();
  const std::map<vault_data::Plaintext, Properties> seed = storage().seed_entries();

  check_edit(input, data, seed);
  check_create(input, data, seed);
  const std::map<vault_data::Plaintext, Properties> after_create = storage().load_entries();
  check_create(input, data, after_create);
  check_edit(input, data, after_create);
  return 0;
}
