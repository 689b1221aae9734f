#include "storage/sealed_file.hpp"

#include <utility>

#include "storage/atomic_write.hpp"

namespace vault_storage {

void write_sealed_file(const std::filesystem::path& path, const SealedData& sealed,
                       std::string_view salt, const FileSystem& files) {
  write_sealed_file(path, salt, join_sealed_body(sealed), files);
}

void write_sealed_file(const std::filesystem::path& path, std::string_view salt,
                       std::string_view body, const FileSystem& files) {
  std::string bytes;
  bytes.reserve(file_magic.size() + salt.size() + body.size());
  bytes += file_magic;
  bytes += salt;
  bytes += body;
  write_file_atomically(path, bytes, files);
}

std::string_view SealedFileBytes::salt() const noexcept {
  if (bytes_.size() <= salt_offset) return {};
  return std::string_view(bytes_).substr(salt_offset, salt_size);
}

std::string_view SealedFileBytes::body() const noexcept {
  if (bytes_.size() <= body_offset) return {};
  return std::string_view(bytes_).substr(body_offset);
}

SealedData SealedFileBytes::sealed() const { return split_sealed_body(body()); }

SealedFile::SealedFile(std::filesystem::path path, const FileSystem& files)
    : path_(std::move(path)), files_(&files) {}

std::string SealedFile::read_salt() const {
  try {
    return std::string(read_header().salt());
  } catch (const FileError&) {
    return {};  // a missing file, or one that cannot be read, has no salt
  }
}

SealedFileBytes SealedFile::read() const {
  return SealedFileBytes(files_->read_file(path_, std::string::npos));
}

SealedFileBytes SealedFile::read_header() const {
  return SealedFileBytes(files_->read_file(path_, body_offset));
}

SealedData SealedFile::read_sealed() const { return read().sealed(); }

bool SealedFile::holds_sealed_body() const {
  // Only a regular file holds one; a directory's size says nothing about it.
  try {
    const FileStatus status = files_->status(path_);
    return status.kind == FileKind::regular && status.size >= smallest_sealed_file;
  } catch (const FileError&) {
    return false;
  }
}

SecretString SealedFile::read_and_open(const DerivedKey& key) const {
  if (!holds_sealed_body()) return SecretString();
  const SealedFileBytes bytes = read();
  if (!bytes.holds_sealed_body()) return SecretString();
  return open_sealed_body(bytes.body(), key);
}

void SealedFile::seal_and_write(std::string_view plaintext, const DerivedKey& key) const {
  std::string header;
  header.reserve(body_offset + nonce_size + plaintext.size() + tag_size);
  header += file_magic;
  header += key.salt();
  write_file_atomically(path_, seal_into(std::move(header), plaintext, key), *files_);
}

FileLock SealedFile::lock() const { return files_->lock(path_); }

OpenedFile open_with_passphrase(const SealedFileBytes& bytes, std::string_view passphrase,
                                const KeyDerivation& derivation) {
  OpenedFile opened;
  if (!bytes.holds_sealed_body()) return opened;
  opened.key.emplace(derivation.derive(passphrase, bytes.salt()));
  opened.plaintext = open_sealed_body(bytes.body(), *opened.key);
  return opened;
}

OpenedFile open_with_passphrase(const SealedFile& file, std::string_view passphrase,
                                const KeyDerivation& derivation) {
  if (!file.holds_sealed_body()) return OpenedFile();
  return open_with_passphrase(file.read(), passphrase, derivation);
}

}  // namespace vault_storage
