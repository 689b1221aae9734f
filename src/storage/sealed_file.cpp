#include "storage/sealed_file.hpp"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "storage/open_for_reading.hpp"

namespace vault_storage {

SealedFile::SealedFile(std::filesystem::path path, const FileSystem& files)
    : path_(std::move(path)), files_(&files) {}

std::string SealedFile::read_salt() const {
  std::string salt;
  const UniqueFd fd = open_for_reading(path_);
  if (!fd) return salt;
  char bytes[salt_size];
  std::size_t filled = 0;
  while (filled < salt_size) {
    const ssize_t count = ::pread(fd.get(), bytes + filled, salt_size - filled,
                                  static_cast<off_t>(salt_offset + filled));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // end of file, or a file that cannot be read
    filled += static_cast<std::size_t>(count);
  }
  salt.assign(bytes, filled);
  return salt;
}

SealedData SealedFile::read_sealed() const {
  return split_sealed_body(read_from_offset(path_, salt_size));
}

bool SealedFile::holds_sealed_body() const {
  // Only a regular file holds one; a directory's size says nothing about it.
  struct stat status {};
  return ::stat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         static_cast<std::size_t>(status.st_size) >= smallest_sealed_file;
}

SecretString SealedFile::read_and_open(const DerivedKey& key) const {
  if (!holds_sealed_body()) return SecretString();
  return open_sealed(read_sealed(), key);
}

void SealedFile::seal_and_write(std::string_view plaintext, const DerivedKey& key) const {
  write_sealed_file(path_, seal(plaintext, key), key.salt(), *files_);
}

OpenedFile open_with_passphrase(const SealedFile& file, std::string_view passphrase,
                                KeyDerivation derive) {
  OpenedFile opened;
  if (!file.holds_sealed_body()) return opened;
  const std::string salt = file.read_salt();
  if (salt.size() < salt_size) return opened;
  opened.key.emplace(derive(passphrase, salt));
  opened.plaintext = file.read_and_open(*opened.key);
  return opened;
}

}  // namespace vault_storage
