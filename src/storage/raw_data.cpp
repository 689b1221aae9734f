#include "storage/raw_data.hpp"

#include "storage/sealed_file.hpp"

namespace vault_storage {

void write_data(const std::filesystem::path& path, std::string_view passphrase,
                std::string_view data, const FileSystem& files, const KeyDerivation& derivation) {
  // Every write starts from a new salt; a previous file's salt is never reused.
  const DerivedKey key = derivation.derive(passphrase, random_salt());
  SealedFile(path, files).seal_and_write(data, key);
}

SecretString read_data(const std::filesystem::path& path, std::string_view passphrase,
                       const FileSystem& files, const KeyDerivation& derivation) {
  if (files.status(path).kind == FileKind::missing) return SecretString();
  return open_with_passphrase(SealedFile(path, files), passphrase, derivation).plaintext;
}

}  // namespace vault_storage
