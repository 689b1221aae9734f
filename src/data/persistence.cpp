#include "data/persistence.hpp"

#include "data/document.hpp"

namespace vault_data {

namespace {

// The document text holds every password, so it is wiped however the write ends.
class WipedOnExit {
 public:
  explicit WipedOnExit(std::string& text) : text_(text) {}
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;
  ~WipedOnExit() { vault_storage::wipe(text_); }

 private:
  std::string& text_;
};

}  // namespace

void save(Database& database, const vault_storage::SealedFile& file,
          const vault_storage::DerivedKey& key, const Clock& clock) {
  std::string text = database_to_text(database);
  const WipedOnExit wiped(text);
  file.seal_and_write(text, key);
  // Only once the write has returned: a failed save leaves saved_at as it was.
  database.saved_at = clock_now(clock);
}

Database load(const vault_storage::SealedFile& file, const vault_storage::DerivedKey& key,
              const Clock& clock) {
  const vault_storage::SecretString plaintext = file.read_and_open(key);
  return database_from_text(plaintext.view(), clock);
}

}  // namespace vault_data
