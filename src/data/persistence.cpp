#include "data/persistence.hpp"

#include "data/document_writer.hpp"

namespace vault_data {

void save_empty(vault_storage::LockedSealedFile& file, const vault_storage::DerivedKey& key) {
  const auto none = [](auto) {};
  file.seal_and_write(
      [&](vault_storage::SealingWriter& text) { write_document(0, none, none, {}, text); }, key);
}

void save(const DocumentEdit& edit, vault_storage::LockedSealedFile& file,
          const vault_storage::DerivedKey& key) {
  // The text holds every password: it is written into the sealing buffer,
  // which is wiped however the write ends.
  file.seal_and_write([&](vault_storage::SealingWriter& text) { edit.write(text); }, key);
}

}  // namespace vault_data
