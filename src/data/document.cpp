#include "data/document.hpp"

#include "data/errors.hpp"
#include "json/writer.hpp"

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

}  // namespace

Value entry_to_json(const Entry& entry) {
  Value::Object properties;
  for (const auto& [property, value] : entry.properties) properties.emplace(property, value);
  return Value::Object{
      {"edited", timestamp_to_text(entry.edited)},
      {"name", entry.name},
      {"properties", std::move(properties)},
  };
}

Entry entry_from_json(Element element) {
  Entry entry;
  entry.name = string_of(element, "name");
  entry.edited = timestamp_member(element, "edited");
  if (const auto properties = vault_json::member(element, "properties")) {
    for (const auto& [property, value] : vault_json::members(*properties)) {
      entry.properties.emplace(property, vault_json::as_string(value));
    }
  }
  return entry;
}

Value log_record_to_json(const LogRecord& record) {
  return Value::Object{
      {"action", std::string(action_to_text(record.action))},
      {"entry", entry_to_json(record.entry)},
      {"entry_name", record.entry_name},
      {"id", record.id},
      {"parent_id", record.parent_id},
      {"t", timestamp_to_text(record.t)},
  };
}

LogRecord log_record_from_json(Element element) {
  // A record of an unknown kind is refused rather than kept, so that nothing
  // but the three known actions is ever written back.
  const std::optional<LogAction> action =
      action_from_text(vault_json::string_member(element, "action"));
  if (!action) throw DatabaseLoadError();

  LogRecord record;
  record.id = string_of(element, "id");
  record.parent_id = string_of(element, "parent_id");
  record.t = timestamp_member(element, "t");
  record.action = *action;
  record.entry_name = string_of(element, "entry_name");
  if (const auto entry = vault_json::member(element, "entry")) {
    record.entry = entry_from_json(*entry);
  }
  return record;
}

std::string database_to_text(const Database& database) {
  Value::Object entries;
  for (const auto& [key, entry] : database.entries) entries.emplace(key, entry_to_json(entry));
  Value::Array log;
  log.reserve(database.log.size());
  for (const LogRecord& record : database.log) log.push_back(log_record_to_json(record));

  return vault_json::to_text(Value::Object{
      {"edited", timestamp_to_text(database.edited)},
      {"entries", std::move(entries)},
      {"log", std::move(log)},
      {"name", database.name},
  });
}

Database database_from_text(std::string_view text, const Clock& clock) {
  const std::optional<vault_json::ParsedText> parsed = vault_json::ParsedText::parse(text);
  if (!parsed) throw DatabaseLoadError();
  return database_from_json(parsed->root(), clock);
}

Database database_from_json(Element root, const Clock& clock) {
  Database database(clock);
  if (const auto entries = vault_json::member(root, "entries")) {
    // Each entry is kept under its member key, whatever its own "name" says.
    for (const auto& [key, entry] : vault_json::members(*entries)) {
      database.entries.emplace(key, entry_from_json(entry));
    }
  }
  database.name = string_of(root, "name");
  database.edited = timestamp_member(root, "edited");
  if (const auto log = vault_json::member(root, "log")) {
    for (const Element record : vault_json::elements(*log)) {
      database.log.push_back(log_record_from_json(record));
    }
  }
  return database;
}

}  // namespace vault_data
