#pragma once
// The sealed file: magic "TPDB001", 16-byte salt, 24-byte nonce, ciphertext with tag.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/file_system.hpp"
#include "storage/sealing.hpp"
#include "storage/secret.hpp"

namespace vault_storage {

inline constexpr std::string_view file_magic = "TPDB001";
inline constexpr std::size_t salt_offset = 7;                          // behind the magic
inline constexpr std::size_t body_offset = salt_offset + salt_size;    // 23
inline constexpr std::size_t smallest_sealed_file = body_offset + nonce_size + tag_size;  // 63

// Magic, salt (as given, whatever its length), nonce, ciphertext, written
// crash-safely as the whole new file.
void write_sealed_file(const std::filesystem::path& path, const SealedData& sealed,
                       std::string_view salt, const FileSystem& files);
// The same for a sealed body in its joined form.
void write_sealed_file(const std::filesystem::path& path, std::string_view salt,
                       std::string_view body, const FileSystem& files);

// A sealed file's bytes as one read found them, so that its salt and its body
// always belong together.
class SealedFileBytes {
 public:
  explicit SealedFileBytes(std::string bytes) : bytes_(std::move(bytes)) {}

  // Up to 16 bytes from offset 7; fewer for a short file.
  std::string_view salt() const noexcept;
  // Whether the bytes can hold a sealed body: at least 63 of them.
  bool holds_sealed_body() const noexcept { return bytes_.size() >= smallest_sealed_file; }
  // Nonce and ciphertext; throws InvalidSealedData for a body shorter than a nonce.
  SealedData sealed() const;
  // Every byte from offset 23: the transported form of the body.
  std::string_view body() const noexcept;

 private:
  std::string bytes_;
};

// One sealed file's path with its read and write operations. Holds no handle:
// every operation opens and closes the file itself.
class SealedFile {
 public:
  SealedFile(std::filesystem::path path, const FileSystem& files);

  const std::filesystem::path& path() const noexcept { return path_; }

  // Up to 16 bytes from offset 7; fewer for a short file, none for a missing
  // one or one that cannot be read. Never throws.
  std::string read_salt() const;

  // The whole file in one read. Throws FileError ("open", "read").
  SealedFileBytes read() const;

  // Only magic and salt: the first 23 bytes. Throws FileError ("open", "read").
  SealedFileBytes read_header() const;

  // Nonce and ciphertext. Throws FileError for a missing file and
  // InvalidSealedData for a body shorter than a nonce.
  SealedData read_sealed() const;

  // Whether a regular file of at least 63 bytes is there; never throws.
  bool holds_sealed_body() const;

  // The plaintext; empty when the tag does not verify, and empty without
  // reading further when the file is missing or shorter than 63 bytes.
  [[nodiscard]] SecretString read_and_open(const DerivedKey& key) const;

  // Seals under the key and rewrites the file with the key's salt.
  void seal_and_write(std::string_view plaintext, const DerivedKey& key) const;

  // The file's exclusive lock, for a read, change and rewrite that no other
  // writer may interleave with. Throws FileError ("lock").
  FileLock lock() const;

 private:
  std::filesystem::path path_;
  const FileSystem* files_;
};

// A sealed file opened with a passphrase. The key is there whenever one was
// derived; the plaintext is empty when the file did not open.
struct OpenedFile {
  std::optional<DerivedKey> key;
  SecretString plaintext;
};

// Opens bytes with a key derived from their own salt. Bytes too short to hold
// salt and sealed body open to the empty text and no key is derived for them.
OpenedFile open_with_passphrase(const SealedFileBytes& bytes, std::string_view passphrase,
                                const KeyDerivation& derivation);

// Reads the file once, derives the key and opens it. A file that is missing,
// or too short to hold salt and sealed body, opens to the empty text and no
// key is derived for it.
OpenedFile open_with_passphrase(const SealedFile& file, std::string_view passphrase,
                                const KeyDerivation& derivation);

}  // namespace vault_storage
