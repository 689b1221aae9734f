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

// Magic followed by content, written crash-safely as the whole new file.
void write_with_magic(const std::filesystem::path& path, std::string_view content,
                      const FileSystem& files = posix_file_system());

// Magic, salt (as given, whatever its length), nonce, ciphertext.
void write_sealed_file(const std::filesystem::path& path, const SealedData& sealed,
                       std::string_view salt, const FileSystem& files = posix_file_system());

// Every byte from 7 + offset to the end of the file; empty when the file is
// shorter. Throws FileError ("open", "read") when the file cannot be opened or read.
std::string read_from_offset(const std::filesystem::path& path, std::size_t offset);

// One sealed file's path with its read and write operations. Holds no handle:
// every operation opens and closes the file itself.
class SealedFile {
 public:
  explicit SealedFile(std::filesystem::path path, const FileSystem& files = posix_file_system());

  const std::filesystem::path& path() const noexcept { return path_; }

  // Up to 16 bytes from offset 7; fewer for a short file, none for a missing one.
  // Never throws.
  std::string read_salt() const;

  // Nonce and ciphertext. Throws FileError for a missing file and
  // InvalidSealedData for a body shorter than a nonce.
  SealedData read_sealed() const;

  // Whether the file is long enough to hold a sealed body: at least 63 bytes.
  bool holds_sealed_body() const;

  // The plaintext; empty when the tag does not verify, and empty without
  // reading further when the file is missing or shorter than 63 bytes.
  [[nodiscard]] SecretString read_and_open(const DerivedKey& key) const;

  // Seals under the key and rewrites the file with the key's salt.
  void seal_and_write(std::string_view plaintext, const DerivedKey& key) const;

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

// Reads the salt, derives the key and opens the file. A file that is missing,
// or too short to hold salt and sealed body, opens to the empty text and no
// key is derived for it.
OpenedFile open_with_passphrase(const SealedFile& file, std::string_view passphrase,
                                KeyDerivation derive = derive_key);

}  // namespace vault_storage
