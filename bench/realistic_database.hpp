#pragma once
// Databases shaped like real ones for the benchmarks: names, usernames and
// passwords of 10 to 40 characters, notes of about 100, and five log records
// per entry (an ADD, then four UPDATEs that change the password), the rounds
// interleaved in time as a vault used for a while would have them.

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/model.hpp"
#include "support/model/merge_oracle.hpp"
#include "support/model/database.hpp"

namespace vault_bench {

inline constexpr int records_per_entry = 5;

class RealisticDatabase {
 public:
  explicit RealisticDatabase(std::uint64_t seed) : random_(seed) {}

  // entry_count entries and records_per_entry times as many log records.
  vault_data::Database make(int entry_count) {
    vault_data::Database database(vault_data::system_clock());
    database.log.reserve(static_cast<std::size_t>(entry_count) * records_per_entry);
    std::vector<vault_data::Entry> entries;
    entries.reserve(static_cast<std::size_t>(entry_count));
    for (int index = 0; index < entry_count; ++index) {
      entries.emplace_back(text(10, 40), vault_data::Properties{{"notes", text(90, 110)},
                                                                 {"password", text(10, 40)},
                                                                 {"username", text(10, 40)}});
    }
    for (int round = 0; round < records_per_entry; ++round) {
      for (vault_data::Entry& entry : entries) {
        if (round > 0) entry.properties["password"] = text(10, 40);
        append(database, round == 0 ? vault_data::LogAction::ADD : vault_data::LogAction::UPDATE,
               entry);
      }
    }
    for (vault_data::Entry& entry : entries) {
      vault_data::Plaintext key = entry.name;
      database.entries.insert_or_assign(std::move(key), std::move(entry));
    }
    database.edited = clock_;
    return database;
  }

  // One more record at the end of database's log, linked to the last one.
  void append(vault_data::Database& database, vault_data::LogAction action,
              const vault_data::Entry& entry) {
    vault_data::LogRecord record;
    record.id = hex_id();
    record.parent_id = database.log.empty() ? std::string() : database.log.back().id;
    clock_ += 10 + static_cast<vault_data::Timestamp>(random_() % 1000) * 10;
    record.t = clock_;
    record.action = action;
    record.entry_name = entry.name;
    record.entry = entry;
    database.log.push_back(std::move(record));
  }

  // Printable characters a person might type, without quotes or backslashes.
  std::string text(int shortest, int longest) {
    static constexpr std::string_view characters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,-_!?@#$%&*()+=";
    const int length = shortest + static_cast<int>(random_() % (longest - shortest + 1));
    std::string result;
    result.reserve(static_cast<std::size_t>(length));
    for (int index = 0; index < length; ++index) result += characters[random_() % characters.size()];
    return result;
  }

  std::string hex_id() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string id(32, '0');
    for (char& digit : id) digit = digits[random_() % 16];
    return id;
  }

 private:
  std::mt19937_64 random_;
  vault_data::Timestamp clock_ = 17000000000000000;  // late 2023, in ticks
};

// Two copies of a vault of entry_count entries whose logs share their first
// half; each then goes on with as many password changes of its own, the two
// sides interleaved in time. Entries are the replay of each log.
inline std::pair<vault_data::Database, vault_data::Database> diverged_pair(int entry_count) {
  RealisticDatabase generator(7);
  vault_data::Database local = generator.make(entry_count);
  const std::vector<std::string> names = local.entry_names();
  const std::size_t total = local.log.size();
  local.log.resize(total / 2);
  merge_oracle::replay_log(local);
  vault_data::Database remote = local;
  for (std::size_t index = total / 2; index < total; ++index) {
    for (vault_data::Database* side : {&local, &remote}) {
      vault_data::Entry& entry = side->entries.at(names[index % names.size()]);
      entry.properties["password"] = generator.text(10, 40);
      generator.append(*side, vault_data::LogAction::UPDATE, entry);
    }
  }
  local.edited = local.log.back().t;
  remote.edited = remote.log.back().t;
  return {std::move(local), std::move(remote)};
}

}  // namespace vault_bench
