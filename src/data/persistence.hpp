#pragma once
// A new database's first save to its sealed file, and an edited document's save.

#include "data/document_edit.hpp"
#include "storage/sealed_file.hpp"

namespace vault_data {

// Seals the text of an empty document (no entries, no log, no name, edited 0)
// under key and writes the file with the key's salt. The lock ends with it.
void save_empty(vault_storage::LockedSealedFile& file, const vault_storage::DerivedKey& key);

// Seals the edited document's text, streamed as it is written, and rewrites
// the file with the key's salt. The lock ends with it.
void save(const DocumentEdit& edit, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key);

}  // namespace vault_data
