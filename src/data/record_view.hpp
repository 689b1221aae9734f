#pragma once
// Entries and log records read from parsed text without copying: their
// strings are views into the parse and live no longer than it does. The
// model's entry_from_json and log_record_from_json are these, then copied;
// the document writer writes either form to the same bytes.

#include <string_view>
#include <utility>
#include <vector>

#include "data/model.hpp"
#include "json/reader.hpp"

namespace vault_data {

struct EntryView {
  std::string_view name;
  Timestamp edited = 0;
  // As the model keeps them: ascending byte order of the keys, each once.
  std::vector<std::pair<std::string_view, std::string_view>> properties;
};

struct LogRecordView {
  std::string_view id;
  std::string_view parent_id;
  Timestamp t = 0;
  LogAction action = LogAction::ADD;
  std::string_view entry_name;
  EntryView entry;
};

// Reads element into view, reusing its memory. One pass over the fields;
// where a key repeats, the last one counts; missing or mistyped members read
// as empty.
void read_entry(vault_json::Element element, EntryView& view);
// The same for a record; throws DatabaseLoadError for an "action" that is not
// one of the three texts.
void read_log_record(vault_json::Element element, LogRecordView& view);

// Copies that own their strings.
Entry owned_entry(const EntryView& view);
LogRecord owned_log_record(const LogRecordView& view);

}  // namespace vault_data
