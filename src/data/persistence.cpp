#include "data/persistence.hpp"

#include "data/document.hpp"
#include "data/document_writer.hpp"

namespace vault_data {

void save(Database& database, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock) {
  // The text holds every password: it is only ever one chunk, in a buffer
  // wiped however the write ends.
  file.seal_and_write([&](vault_storage::SealingWriter& text) { write_database(database, text); },
                      key);
  // Only once the write has returned: a failed save leaves saved_at as it was.
  database.saved_at = clock_now(clock);
}

void save(const DocumentEdit& edit, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key) {
  file.seal_and_write([&](vault_storage::SealingWriter& text) { edit.write(text); }, key);
}

void save(Database& database, const vault_storage::SealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock) {
  vault_storage::LockedSealedFile locked = file.lock_for_change();
  save(database, locked, key, clock);
}

Database load(const vault_storage::SealedFile& file, const vault_storage::DerivedKey& key,
              const Clock& clock) {
  const vault_storage::SecretString plaintext = file.read_and_open(key);
  return database_from_text(plaintext.view(), clock);
}

}  // namespace vault_data
