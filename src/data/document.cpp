/*
 * Converts entries, log records and whole documents between the model and JSON. Writing estimates
 * the size of the text, reserves it once and lets the document writer fill the buffer. Reading
 * goes the other way: text is parsed, each element is read into a view, and the view is turned
 * into an entry or record that the model keeps.
 */
#include "data/document.hpp"

#include "data/document_writer.hpp"
#include "data/errors.hpp"
#include "data/record_view.hpp"

namespace vault_data {

namespace {

using vault_json::Element;
using vault_json::Value;

Timestamp timestamp_member(Element object, std::string_view key) {
  return timestamp_from_text(vault_json::string_member(object, key));
}

std::string string_of(Element object, std::string_view key) {
  return std::string(vault_json::string_member(object, key));
}

// Fixed bytes around the strings of each part, timestamps at their longest.
constexpr std::size_t timestamp_size = 22;
// These overheads only feed the size estimate. If the written format gains members, raise them
// too, or the reservation falls short and the buffer has to grow while it is filled.
constexpr std::size_t entry_overhead = 40 + timestamp_size;
constexpr std::size_t property_overhead = 8;
constexpr std::size_t record_overhead = 100 + timestamp_size;
constexpr std::size_t database_overhead = 60 + timestamp_size;
constexpr std::size_t member_overhead = 6;

}  // namespace

// An entry "mail" with the one property user=ann counts 62 + 4 for itself and 8 + 4 + 3 for the
// property, 81 bytes. Characters that JSON escapes take more room than is counted here, so the
// result is no upper bound.
std::size_t plain_text_size(const Entry& entry) {
  std::size_t size = entry_overhead + entry.name.size();
  for (const auto& [property, value] : entry.properties) {
    size += property_overhead + property.size() + value.size();
  }
  return size;
}

std::size_t plain_text_size(const Database& database) {
  std::size_t size = database_overhead + database.name.size();
  for (const auto& [key, entry] : database.entries) {
    // The name counts twice, once as the member key and once within the entry, because the text
    // holds both.
    size += member_overhead + key.size() + plain_text_size(entry);
  }
  for (const LogRecord& record : database.log) {
    // A record carries a full copy of its entry, so a long log can outweigh the entries
    // themselves.
    size += record_overhead + record.entry_name.size() + record.id.size() +
            record.parent_id.size() + plain_text_size(record.entry);
  }
  return size;
}

Value entry_to_json(const Entry& entry) {
  Value::Object properties;
  for (const auto& [property, value] : entry.properties) {
    properties.emplace(std::string(property), std::string(value));
  }
  return Value::Object{
      {"edited", timestamp_to_text(entry.edited)},
      {"name", std::string(entry.name)},
      {"properties", std::move(properties)},
  };
}

vault_storage::SecretString entry_to_text(const Entry& entry) {
  vault_storage::SecretString text;
  text.reserve(plain_text_size(entry));
  write_entry(entry, text);
  return text;
}

Entry entry_from_json(Element element) {
  EntryView view;
  read_entry(element, view);
  return owned_entry(view);
}

Value log_record_to_json(const LogRecord& record) {
  return Value::Object{
      {"action", std::string(action_to_text(record.action))},
      {"entry", entry_to_json(record.entry)},
      {"entry_name", std::string(record.entry_name)},
      {"id", record.id},
      {"parent_id", record.parent_id},
      {"t", timestamp_to_text(record.t)},
  };
}

// Also called on its own by DocumentEdit and DocumentView, which refuse a document for a bad
// action without reading the rest of each record.
LogAction log_action_from_json(Element element) {
  // A record of an unknown kind is refused rather than kept, so that nothing
  // but the three known actions is ever written back.
  const std::optional<LogAction> action =
      action_from_text(vault_json::string_member(element, "action"));
  if (!action) throw DatabaseLoadError();
  return *action;
}

LogRecord log_record_from_json(Element element) {
  LogRecordView view;
  read_log_record(element, view);
  return owned_log_record(view);
}

vault_storage::SecretString database_to_text(const Database& database) {
  vault_storage::SecretString text;
  text.reserve(plain_text_size(database));
  write_database(database, text);
  return text;
}

Database database_from_json(Element root, const Clock& clock) {
  Database database(clock);
  if (const auto entries = vault_json::member(root, "entries")) {
    // Each entry is kept under its member key, whatever its own "name" says;
    // the last of duplicate keys wins.
    EntryView view;  // one for all, so that its memory is reused
    vault_json::for_each_member(*entries, [&](std::string_view key, Element entry) {
      read_entry(entry, view);
      // insert_or_assign makes a later duplicate replace the earlier one; emplace would keep the
      // first. Since view is refilled for the next entry, what is stored must not depend on it.
      database.entries.insert_or_assign(Plaintext(key), owned_entry(view));
    });
  }
  database.name = string_of(root, "name");
  database.edited = timestamp_member(root, "edited");
  if (const auto log = vault_json::member(root, "log")) {
    LogRecordView view;
    for (const Element record : vault_json::elements(*log)) {
      read_log_record(record, view);
      // File order is kept because last_log_id takes the final record as the one the next change
      // continues from.
      database.log.push_back(owned_log_record(view));
    }
  }
  return database;
}

Database database_from_text(std::string_view text, const Clock& clock) {
  // parsed must stay alive until database_from_json returns, since root is read from it
  // throughout.
  const std::optional<vault_json::ParsedText> parsed = vault_json::ParsedText::parse(text);
  if (!parsed) throw DatabaseLoadError();
  return database_from_json(parsed->root(), clock);
}

}  // namespace vault_data
