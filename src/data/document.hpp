#pragma once
// The JSON text form of the database document.

#include <string>
#include <string_view>

#include "data/model.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

namespace vault_data {

vault_json::Value entry_to_json(const Entry& entry);
Entry entry_from_json(vault_json::Element element);

vault_json::Value log_record_to_json(const LogRecord& record);
// Throws DatabaseLoadError for an "action" that is not one of the three texts.
LogRecord log_record_from_json(vault_json::Element element);

// The compact document text.
std::string database_to_text(const Database& database);

// Throws DatabaseLoadError when text is not one valid JSON text, or when a log
// record's action is unknown; missing or mistyped members read as empty.
Database database_from_text(std::string_view text, const Clock& clock = system_clock());

// The same from an already parsed text; throws DatabaseLoadError for an
// unknown log action.
Database database_from_json(vault_json::Element root, const Clock& clock);

}  // namespace vault_data
