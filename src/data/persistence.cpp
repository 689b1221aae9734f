#include "data/persistence.hpp"

#include "data/document.hpp"

namespace vault_data {

void save(Database& database, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock) {
  // The document text holds every password; it is wiped however the write ends.
  const vault_storage::SecretString text = database_to_text(database);
  file.seal_and_write(text.view(), key);
  // Only once the write has returned: a failed save leaves saved_at as it was.
  database.saved_at = clock_now(clock);
}

void save(const DocumentEdit& edit, std::size_t size_hint, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key) {
  vault_storage::SecretString text;
  // Room for the change besides, so that the text is written without growing.
  text.reserve(size_hint + size_hint / 64 + 4096);
  edit.write(text);
  file.seal_and_write(text.view(), key);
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
