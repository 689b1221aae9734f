#pragma once
// The parts of the database document: entries, log records and their
// actions. The calls read and change whole documents through DocumentView and
// DocumentEdit (document_view.hpp, document_edit.hpp), and the merge through
// views of their records (record_view.hpp).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/timestamp.hpp"
#include "storage/secret.hpp"

namespace vault_data {

// What the document holds in the clear once opened: entry names, property
// names and values. Every field of the model that holds one is of this type,
// so that no copy, assignment or growth frees plaintext unwiped.
using Plaintext = vault_storage::SecretString;

// Byte order over any texts, so that maps of plaintexts are searched by views.
struct TextOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a < b; }
};

using Properties = std::map<Plaintext, Plaintext, TextOrder>;

struct Entry {
  Plaintext name;
  Properties properties;
  Timestamp edited = 0;

  Entry() = default;
  Entry(Plaintext entry_name, Properties entry_properties)
      : name(std::move(entry_name)), properties(std::move(entry_properties)) {}

};

// Entries by name, as a database keeps them.
using Entries = std::map<Plaintext, Entry, TextOrder>;

enum class LogAction : std::uint32_t { ADD = 0, REMOVE = 1, UPDATE = 2 };

// "ADD", "REMOVE", "UPDATE"; the reverse is exact and case-sensitive.
std::string_view action_to_text(LogAction action);
std::optional<LogAction> action_from_text(std::string_view text);

struct LogRecord {
  std::string id;
  std::string parent_id;
  Timestamp t = 0;
  LogAction action = LogAction::ADD;
  Plaintext entry_name;
  Entry entry;
};

// 32 lowercase hexadecimal characters from four random 32-bit words.
std::string new_log_id();

// The time of a record added to a log whose newest record has time newest:
// now, but at least one microsecond (the unit documents keep) after newest,
// so that a log stays in time order when the clock steps back and a device's
// own changes keep their order through a merge.
Timestamp next_record_time(Timestamp now, std::optional<Timestamp> newest);

// A record of copies of the arguments, for a log whose newest record has time
// newest; t is read first (see next_record_time), then the id drawn.
LogRecord make_log_record(std::string parent_id, LogAction action, Plaintext entry_name,
                          Entry entry, const Clock& clock, std::optional<Timestamp> newest);

}  // namespace vault_data
