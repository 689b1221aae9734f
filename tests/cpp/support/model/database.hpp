#pragma once
// The whole database document as one value, for tests: its entries and log
// held as copies, changed by the same rules as DocumentEdit changes the
// parsed text, and written and read as the calls write and read documents.
// Tests build inputs with it and check the calls' results against it.

#include <string>
#include <string_view>
#include <vector>

#include "data/document_writer.hpp"
#include "data/model.hpp"
#include "json/reader.hpp"
#include "storage/sealed_file.hpp"

namespace vault_data {

struct Database {
  std::string name;
  std::vector<LogRecord> log;
  Entries entries;
  Timestamp edited = 0;
  Timestamp saved_at = 0;
  Timestamp loaded_at = 0;

  // Empty, with loaded_at read from clock.
  explicit Database(const Clock& clock);

  // Throws EntryAlreadyExists; appends ADD.
  void add_entry(Entry entry, const Clock& clock);
  // Throws EntryDoesNotExist; appends UPDATE and replaces the entry whole.
  void update_entry(Entry entry, const Clock& clock);
  // Throws EntryDoesNotExist; appends REMOVE with the entry's last content.
  void remove_entry(std::string_view entry_name, const Clock& clock);
  // Throws EntryDoesNotExist.
  Entry get_entry(std::string_view entry_name) const;

  std::vector<std::string> entry_names() const;
  std::vector<std::string> entry_names_with_prefix(std::string_view prefix) const;
  // The id of the last record, or "" for an empty log.
  std::string last_log_id() const;
  // The greatest of edited and every entry's edited.
  Timestamp latest_edit() const;
  bool has_unsaved_changes() const;
  void touch(const Clock& clock);
};

// The document of database; saved_at and loaded_at are not part of it.
template <class Out>
void write_database(const Database& database, Out& out) {
  write_document(
      database.edited,
      [&](auto visit) {
        for (const auto& [key, entry] : database.entries) visit(key, entry);
      },
      [&](auto visit) {
        for (const LogRecord& record : database.log) visit(record);
      },
      database.name, out);
}

// Bytes the text of database takes when no string needs an escape.
std::size_t plain_text_size(const Database& database);

// The compact document text, in a buffer wiped when dropped.
vault_storage::SecretString database_to_text(const Database& database);

// The document under root: throws DatabaseLoadError when a log record's action
// is unknown; missing or mistyped members read as empty. loaded_at is read from clock.
Database database_from_json(vault_json::Element root, const Clock& clock);

// Parses text, then database_from_json; throws DatabaseLoadError as well when
// text is not one valid JSON text.
Database database_from_text(std::string_view text, const Clock& clock);

// Seals the document text under key and rewrites the file with the key's
// salt, then sets saved_at; on failure saved_at stays. The save ends the lock.
void save(Database& database, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock);
// The same, taking the file's lock first.
void save(Database& database, const vault_storage::SealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock);

// Opens the file with key and parses it; throws DatabaseLoadError when the
// plaintext is empty (wrong key) or not a document.
Database load(const vault_storage::SealedFile& file, const vault_storage::DerivedKey& key,
              const Clock& clock);

}  // namespace vault_data
