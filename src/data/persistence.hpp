#pragma once
// A database's two ends of life in a call: load from and save to its sealed file.

#include "data/document_edit.hpp"
#include "data/model.hpp"
#include "storage/sealed_file.hpp"

namespace vault_data {

// Seals the document text under key, streamed as it is written, and rewrites
// the file with the key's salt, then sets saved_at. On failure the error goes up and saved_at stays. The
// save ends the file's lock.
void save(Database& database, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock);
// The same, taking the file's lock first.
void save(Database& database, const vault_storage::SealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock);

// The same for an edited document. The lock ends with it.
void save(const DocumentEdit& edit, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key);

// Opens the file with key and parses it; throws DatabaseLoadError when the
// plaintext is empty (wrong key) or not a document.
Database load(const vault_storage::SealedFile& file, const vault_storage::DerivedKey& key,
              const Clock& clock);

}  // namespace vault_data
