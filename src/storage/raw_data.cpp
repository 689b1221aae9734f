#include "storage/raw_data.hpp"

#include <system_error>

#include "storage/sealed_file.hpp"

namespace vault_storage {

void write_data(const std::filesystem::path& path, std::string_view passphrase,
                std::string_view data, const FileSystem& files, KeyDerivation derive) {
  // Every write starts from a new salt; a previous file's salt is never reused.
  const DerivedKey key = derive(passphrase, random_salt());
  SealedFile(path, files).seal_and_write(data, key);
}

SecretString read_data(const std::filesystem::path& path, std::string_view passphrase,
                       KeyDerivation derive) {
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (error) {
    const bool not_found = error == std::errc::no_such_file_or_directory ||
                           error == std::errc::not_a_directory;
    if (!not_found) throw FileError("exists", error.value(), path);
    return SecretString();
  }
  if (!exists) return SecretString();
  return open_with_passphrase(SealedFile(path), passphrase, derive).plaintext;
}

}  // namespace vault_storage
