/*
 * Seals a text under a passphrase into one file and reads it back, leaving the file format and the
 * locking to SealedFile. Writing derives a key from a new salt, then seals and saves; reading
 * derives the key again from the salt stored in the file.
 */
#include "storage/raw_data.hpp"

#include "storage/sealed_file.hpp"

namespace vault_storage {

DerivedKey new_data_key(std::string_view passphrase, const KeyDerivation& derivation) {
  // Every write starts from a new salt; a previous file's salt is never reused.
  return derivation.derive(passphrase, random_salt());
}

void write_data(const std::filesystem::path& path, std::string_view data, const DerivedKey& key,
                const FileSystem& files) {
  SealedFile(path, files).seal_and_write(data, key);
}

void write_data(const std::filesystem::path& path, std::string_view passphrase,
                std::string_view data, const FileSystem& files, const KeyDerivation& derivation) {
  // The key is derived while the arguments are evaluated, so the file's lock, taken inside the
  // call, is not held during the derivation.
  write_data(path, data, new_data_key(passphrase, derivation), files);
}

SecretString read_data(const std::filesystem::path& path, std::string_view passphrase,
                       const FileSystem& files, const KeyDerivation& derivation) {
  return read_data(SealedFile(path, files), passphrase, derivation);
}

SecretString read_data(const SealedFile& file, std::string_view passphrase,
                       const KeyDerivation& derivation) {
  // Asking for the status here lets a failed query reach the caller; holds_sealed_body(), asked
  // next, would turn it into false and so into an empty text.
  if (file.status().kind == FileKind::missing) return SecretString();
  return open_with_passphrase(file, passphrase, derivation).plaintext;
}

}  // namespace vault_storage
