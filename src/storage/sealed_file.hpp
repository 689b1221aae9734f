#pragma once
// The sealed file: magic "TPDB001", 16-byte salt, 24-byte nonce, ciphertext with tag.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/file_system.hpp"
#include "storage/locked_file.hpp"
#include "storage/sealing.hpp"
#include "storage/sealing_writer.hpp"
#include "storage/secret.hpp"
#include "storage/text_pipe.hpp"

namespace vault_storage {

inline constexpr std::string_view file_magic = "TPDB001";
inline constexpr std::size_t salt_offset = 7;                          // behind the magic
inline constexpr std::size_t body_offset = salt_offset + salt_size;    // 23
inline constexpr std::size_t smallest_sealed_file = body_offset + nonce_size + tag_size;  // 63
// Magic, salt and nonce: every save writes a fresh nonce, so these bytes
// tell one save of a file from any other.
inline constexpr std::size_t sealed_header_size = body_offset + nonce_size;  // 47

// Magic, salt (as given, whatever its length), nonce, ciphertext, written
// crash-safely as the whole new file.
void write_sealed_file(const std::filesystem::path& path, const SealedData& sealed,
                       std::string_view salt, const FileSystem& files);
// The same for a sealed body in its joined form.
void write_sealed_file(const std::filesystem::path& path, std::string_view salt,
                       std::string_view body, const FileSystem& files);

class OpenedFileBytes;
class ReadOpenedBytes;

// A sealed file's bytes as one read found them, so that its salt and its body
// always belong together.
class SealedFileBytes {
 public:
  explicit SealedFileBytes(ReadBuffer bytes) noexcept : bytes_(std::move(bytes)) {}

  // Up to 16 bytes from offset 7; fewer for a short file.
  std::string_view salt() const noexcept;
  // Whether the bytes can hold a sealed body: at least 63 of them.
  bool holds_sealed_body() const noexcept { return bytes_.size() >= smallest_sealed_file; }
  // Nonce and ciphertext; throws InvalidSealedData for a body shorter than a nonce.
  SealedData sealed() const;
  // Every byte from offset 23: the transported form of the body.
  std::string_view body() const noexcept;
  // Its first 24 bytes (fewer for a short body) and its size.
  std::string_view nonce() const noexcept { return body().substr(0, nonce_size); }
  std::size_t body_size() const noexcept { return body().size(); }

 private:
  friend class OpenedFileBytes;
  ReadBuffer bytes_;
};

// A sealed file's bytes with their body opened under a key while they were
// read (SealedFile::read(key), BodyOpening), so that their opening is over
// when the read is. Only the magic, salt and nonce can be read before
// open(); the rest may be plaintext, and is wiped when the bytes go.
class ReadOpenedBytes {
 public:
  ReadOpenedBytes(ReadBuffer bytes, std::unique_ptr<BodyOpening> opening) noexcept
      : bytes_(std::move(bytes)), opening_(std::move(opening)) {}
  ReadOpenedBytes(ReadOpenedBytes&&) noexcept = default;
  ReadOpenedBytes& operator=(ReadOpenedBytes&&) = delete;
  ~ReadOpenedBytes();

  // As SealedFileBytes has them.
  std::string_view salt() const noexcept;
  bool holds_sealed_body() const noexcept { return bytes_.size() >= smallest_sealed_file; }
  // The body's first 24 bytes (fewer for a short one) and its size.
  std::string_view nonce() const noexcept;
  std::size_t body_size() const noexcept;

  // What OpenedFileBytes(SealedFileBytes of the bytes as read, key) gives,
  // with the same failures: the opening done while they were read where it
  // settled under key, else the opening of the bytes as read.
  OpenedFileBytes open(const DerivedKey& key) &&;

 private:
  ReadBuffer bytes_;
  std::unique_ptr<BodyOpening> opening_;
};

// A sealed file's bytes with their body opened where the read left it
// (open_sealed_body_in_place), so that the plaintext needs no buffer of its
// own. Every byte is wiped when they go.
class OpenedFileBytes {
 public:
  // Throws InvalidSealedData for bytes too short to hold a sealed body.
  OpenedFileBytes(SealedFileBytes bytes, const DerivedKey& key);
  OpenedFileBytes(OpenedFileBytes&&) noexcept = default;
  OpenedFileBytes& operator=(OpenedFileBytes&&) = delete;
  ~OpenedFileBytes();

  // Empty when the tag did not verify.
  std::string_view plaintext() const noexcept;
  // How many bytes can be read behind the plaintext (its tag, then the
  // read's spare capacity), for a parser that reads ahead; 0 when it did not open.
  std::size_t readable_behind() const noexcept;

 private:
  friend class ReadOpenedBytes;
  // Bytes whose body was opened (or refused) where they lie already.
  OpenedFileBytes(ReadBuffer bytes, bool opened) noexcept : bytes_(std::move(bytes)), opened_(opened) {}

  ReadBuffer bytes_;
  bool opened_ = false;
};

// A sealed file held under its lock from its read to its save (the sequence
// of locked_file.hpp): for a change that reads the file and rewrites it, under
// the key it was read with or, for a new passphrase, a new key and salt.
class LockedSealedFile {
 public:
  explicit LockedSealedFile(LockedFile file) noexcept : file_(std::move(file)) {}

  const std::filesystem::path& target() const noexcept { return file_.target(); }
  // Until the save (or release) has ended it.
  bool held() const noexcept { return file_.held(); }
  // Whether the file was there when it was locked.
  bool existed() const noexcept { return file_.existed(); }

  // The whole file, bounded as read_whole_file says. FileError ("open",
  // ENOENT) when it was not there.
  SealedFileBytes read() const { return SealedFileBytes(file_.read()); }
  // Its first sealed_header_size bytes (fewer for a short file), read the same way.
  std::string read_sealed_header() const { return file_.read_front(sealed_header_size); }

  // Seals under key and replaces the file with magic, the key's salt and the
  // sealed body. The lock ends with the save. Both seals answer the first
  // sealed_header_size bytes they wrote (magic, salt, the fresh nonce).
  std::string seal_and_write(std::string_view plaintext, const DerivedKey& key);
  // The same for a plaintext that write_text writes into the SealingWriter it
  // is given: sealed chunk by chunk and streamed to the temporary file as it
  // is written, so that neither the whole plaintext nor the whole sealed
  // body is ever in memory. The file's bytes are those of the one-shot seal.
  std::string seal_and_write(const std::function<void(SealingWriter&)>& write_text,
                             const DerivedKey& key);
  // The same for a text that write writes into text on this thread while
  // another seals it and streams it to the temporary file, piece by piece as
  // it is handed on; once the text is whole, then runs on this thread beside
  // the rest of the save (the last pieces, flush, rename). The text stays
  // whole in text. A failure of write goes up as it is and leaves the file
  // as it was; a failure of the save stops write at its next piece and goes
  // up; then's goes up once the save has ended, after the save's own.
  std::string seal_and_write(TextPipe& text, const std::function<void(TextPipe&)>& write,
                             const std::function<void()>& then, const DerivedKey& key);
  // Replaces the file with magic, salt (as given) and a sealed body in its
  // joined form. The lock ends with the save.
  void write_sealed(std::string_view salt, std::string_view body);

  void release() noexcept { file_.release(); }

 private:
  LockedFile file_;
};

// One sealed file's path with its read and write operations. Holds no handle:
// every operation opens and closes the file itself.
class SealedFile {
 public:
  // Saved with rules.files and no directory kept private, waiting for locks
  // until the deadline.
  SealedFile(std::filesystem::path path, const FileSystem& files);
  SealedFile(std::filesystem::path path, SaveRules rules);

  const std::filesystem::path& path() const noexcept { return path_; }
  // What is at the path (FileSystem::status).
  FileStatus status() const { return rules_.files->status(path_); }

  // Up to 16 bytes from offset 7; fewer for a short file, none for a missing
  // one or one that cannot be read. Never throws.
  std::string read_salt() const;

  // The whole file in one read, bounded as read_whole_file says. Throws
  // FileError ("open", "read"), NotRegularFile, FileTooLarge.
  SealedFileBytes read() const;
  // The same read, with the body opened under key as the pieces land
  // (BodyOpening, on threads beside the read). A file of one piece or less
  // is read as read() reads it and opened by open().
  ReadOpenedBytes read(const DerivedKey& key) const;

  // Only magic and salt: the first 23 bytes. Throws FileError ("open", "read").
  SealedFileBytes read_header() const;
  // Its first sealed_header_size bytes, fewer for a short file. Throws
  // FileError ("open", "read").
  std::string read_sealed_header() const;

  // Nonce and ciphertext. Throws FileError for a missing file and
  // InvalidSealedData for a body shorter than a nonce.
  SealedData read_sealed() const;

  // Whether a regular file of at least 63 bytes is there; never throws.
  bool holds_sealed_body() const;

  // The plaintext; empty when the tag does not verify, and empty without
  // reading further when the file is missing or shorter than 63 bytes.
  [[nodiscard]] SecretString read_and_open(const DerivedKey& key) const;

  // Takes the file's lock (LockedFile::lock) for a read, change and rewrite
  // that no other save may interleave with.
  LockedSealedFile lock_for_change() const;

  // Seals under the key and rewrites the file with the key's salt, under the lock.
  void seal_and_write(std::string_view plaintext, const DerivedKey& key) const;

  // The file's lock alone, for a caller that only holds other saves off.
  FileLock lock() const;

 private:
  std::filesystem::path path_;
  SaveRules rules_;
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
