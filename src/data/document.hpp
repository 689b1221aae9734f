#pragma once
// The JSON text form of the database document.

#include <string_view>

#include "data/model.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "storage/secret.hpp"

namespace vault_data {

// The entry as a JSON value, for results that carry it among other values.
vault_json::Value entry_to_json(const Entry& entry);
// The compact text of entry_to_json, written directly.
vault_storage::SecretString entry_to_text(const Entry& entry);
Entry entry_from_json(vault_json::Element element);

// Throws DatabaseLoadError for an "action" that is not one of the three texts.
LogRecord log_record_from_json(vault_json::Element element);

// The action of a log record; throws DatabaseLoadError for an unknown one.
LogAction log_action_from_json(vault_json::Element element);

// The compact document text (see document_writer.hpp), in a buffer wiped when dropped.
vault_storage::SecretString database_to_text(const Database& database);

// The document under root: throws DatabaseLoadError when a log record's action
// is unknown; missing or mistyped members read as empty. loaded_at is read from clock.
Database database_from_json(vault_json::Element root, const Clock& clock);

// Parses text, then database_from_json; throws DatabaseLoadError as well when
// text is not one valid JSON text.
Database database_from_text(std::string_view text, const Clock& clock);

}  // namespace vault_data
