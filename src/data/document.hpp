#pragma once
// The JSON text form of the document's entries and log records.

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

// The log record as a JSON value.
vault_json::Value log_record_to_json(const LogRecord& record);
// Throws DatabaseLoadError for an "action" that is not one of the three texts.
LogRecord log_record_from_json(vault_json::Element element);

// The action of a log record; throws DatabaseLoadError for an unknown one.
LogAction log_action_from_json(vault_json::Element element);

}  // namespace vault_data
