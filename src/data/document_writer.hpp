#pragma once
// The document's JSON text written straight from its parts, into any string
// type: the same bytes as writing the JSON value of the model, without building
// that value. The text holds every password, so callers write it into a buffer
// that is wiped when dropped (vault_storage::SecretString).

#include <charconv>
#include <string_view>

#include "data/model.hpp"
#include "json/writer.hpp"

namespace vault_data {

namespace text_form {

template <class Out>
void append(Out& out, std::string_view text) {
  out.append(text.data(), text.size());
}

// A timestamp as the string of its whole microseconds, like timestamp_to_text.
template <class Out>
void write_timestamp(Timestamp ticks, Out& out) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, ticks / 10);
  out.push_back('"');
  out.append(digits, static_cast<std::size_t>(written.ptr - digits));
  out.push_back('"');
}

}  // namespace text_form

// {"edited": …, "name": …, "properties": {…}}, of an Entry or an EntryView.
template <class EntryLike, class Out>
void write_entry(const EntryLike& entry, Out& out) {
  using namespace text_form;
  append(out, "{\"edited\": ");
  write_timestamp(entry.edited, out);
  append(out, ", \"name\": ");
  vault_json::write_string(entry.name, out);
  append(out, ", \"properties\": {");
  bool first = true;
  for (const auto& [property, value] : entry.properties) {
    if (!first) append(out, ", ");
    first = false;
    vault_json::write_string(property, out);
    append(out, ": ");
    vault_json::write_string(value, out);
  }
  append(out, "}}");
}

// {"action": …, "entry": {…}, "entry_name": …, "id": …, "parent_id": …, "t": …},
// of a LogRecord or a LogRecordView.
template <class RecordLike, class Out>
void write_log_record(const RecordLike& record, Out& out) {
  using namespace text_form;
  append(out, "{\"action\": ");
  vault_json::write_string(action_to_text(record.action), out);
  append(out, ", \"entry\": ");
  write_entry(record.entry, out);
  append(out, ", \"entry_name\": ");
  vault_json::write_string(record.entry_name, out);
  append(out, ", \"id\": ");
  vault_json::write_string(record.id, out);
  append(out, ", \"parent_id\": ");
  vault_json::write_string(record.parent_id, out);
  append(out, ", \"t\": ");
  write_timestamp(record.t, out);
  out.push_back('}');
}

// {"edited": …, "entries": {…}, "log": […], "name": …}: for_each_entry(visit)
// calls visit(key, entry) for the entries in byte order of their keys,
// for_each_record(visit) visit(record) for the records in log order.
template <class ForEachEntry, class ForEachRecord, class Out>
void write_document(Timestamp edited, ForEachEntry for_each_entry, ForEachRecord for_each_record,
                    std::string_view name, Out& out) {
  using namespace text_form;
  append(out, "{\"edited\": ");
  write_timestamp(edited, out);
  append(out, ", \"entries\": {");
  bool first = true;
  for_each_entry([&](std::string_view key, const auto& entry) {
    if (!first) append(out, ", ");
    first = false;
    vault_json::write_string(key, out);
    append(out, ": ");
    write_entry(entry, out);
  });
  append(out, "}, \"log\": [");
  first = true;
  for_each_record([&](const auto& record) {
    if (!first) append(out, ", ");
    first = false;
    write_log_record(record, out);
  });
  append(out, "], \"name\": ");
  vault_json::write_string(name, out);
  out.push_back('}');
}

// Bytes the text of entry takes when no string needs an escape: enough to
// reserve, so that the text is written without growing.
std::size_t plain_text_size(const Entry& entry);

}  // namespace vault_data
