/*
 * Writes and reads files made of magic, salt, nonce, ciphertext and tag. The saves here go through
 * LockedSealedFile, which hands the complete new content to LockedFile::replace under the file's
 * lock. A read yields one buffer, from which salt and body are both cut, and the body is then
 * opened either into a separate text or in place. For larger files the in-place opening can run
 * beside the read, and ReadOpenedBytes::open settles afterwards whether its result can be used.
 */
#include "storage/sealed_file.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "storage/bounded_read.hpp"
#include "storage/side_by_side.hpp"


namespace vault_storage {

void write_sealed_file(const std::filesystem::path& path, const SealedData& sealed,
                       std::string_view salt, const FileSystem& files) {
  write_sealed_file(path, salt, join_sealed_body(sealed), files);
}

void write_sealed_file(const std::filesystem::path& path, std::string_view salt,
                       std::string_view body, const FileSystem& files) {
  // The temporary LockedSealedFile lives until the end of this statement, so the lock covers the
  // whole write.
  SealedFile(path, files).lock_for_change().write_sealed(salt, body);
}

namespace {

// body_size only reserves room, so that a body appended later need not move the string. For 100
// bytes of plaintext and a 16-byte salt that is 7 + 16 + 24 + 100 + 16 = 163 bytes. Callers that
// stream the body pass 0.
std::string sealed_file_header(std::string_view salt, std::size_t body_size) {
  std::string header;
  header.reserve(file_magic.size() + salt.size() + body_size);
  header += file_magic;
  header += salt;
  return header;
}

}  // namespace

std::string LockedSealedFile::seal_and_write(std::string_view plaintext, const DerivedKey& key) {
  std::string header = sealed_file_header(key.salt(), nonce_size + plaintext.size() + tag_size);
  const std::string bytes = seal_into(std::move(header), plaintext, key);
  std::string written_header = bytes.substr(0, sealed_header_size);
  file_.replace(bytes);
  return written_header;
}

std::string LockedSealedFile::seal_and_write(const std::function<void(SealingWriter&)>& write_text,
                                             const DerivedKey& key) {
  const std::string header = sealed_file_header(key.salt(), 0);
  std::string written_header = header;
  file_.replace([&](ContentWriter& writer) {
    writer.write(header);
    SealingWriter sealing(key, [&](std::string_view piece) {
      // The nonce comes first.
      if (written_header.size() < sealed_header_size) {
        // The header starts with magic and salt, 23 bytes, so 24 are still wanted. A shorter first
        // piece gives what it has and the next one continues; bytes past the nonce are not copied.
        written_header.append(piece.substr(0, sealed_header_size - written_header.size()));
      }
      writer.write(piece);
    });
    write_text(sealing);
    // The tag depends on the whole text and stands behind it, so this can only follow the last
    // append.
    sealing.finish();
  });
  return written_header;
}

std::string LockedSealedFile::seal_and_write(TextPipe& text,
                                             const std::function<void(TextPipe&)>& write,
                                             const std::function<void()>& then,
                                             const DerivedKey& key) {
  const auto seal_as_written = [&] {
    try {
      return seal_and_write(
          [&](SealingWriter& sealing) {
            text.read_all([&](std::string_view piece) { sealing.append(piece.data(), piece.size()); });
          },
          key);
    } catch (...) {
      // Tells the writing side that nobody reads any more; it then leaves write() through
      // ReaderStopped.
      text.stop_reading();
      throw;
    }
  };
  std::exception_ptr write_failure;
  const auto write_whole = [&] {
    try {
      write(text);
      text.close();
    } catch (const TextPipe::ReaderStopped&) {
      return;  // the save failed; its failure goes up
    } catch (...) {
      // Kept before abandon() wakes the sealing side with WriterStopped, so that the outer catch
      // can report the cause and not its consequence.
      write_failure = std::current_exception();
      text.abandon();
      throw;
    }
    // Stands outside the try: a failure here must not abandon a text that is already complete, nor
    // be recorded as a failure of write. It is not reached when the save stopped the writer.
    then();
  };
  try {
    // The save waits for the text: without a second thread the text is written first.
    return side_by_side(seal_as_written, write_whole, WithoutThread::second_then_first);
  } catch (const TextPipe::WriterStopped&) {
    // The save stopped for the writer's failure, which is the one to report.
    if (write_failure) std::rethrow_exception(write_failure);
    throw;
  }
}

void LockedSealedFile::write_sealed(std::string_view salt, std::string_view body) {
  const std::string header = sealed_file_header(salt, 0);
  file_.replace([&](ContentWriter& writer) {
    writer.write(header);
    writer.write(body);
  });
}

namespace {

std::string_view salt_of(const ReadBuffer& bytes) noexcept {
  // substr throws for a start past the end, which would terminate the program in a noexcept
  // function. A 15-byte file gives the 8 salt bytes it has.
  if (bytes.size() <= salt_offset) return {};
  return bytes.view().substr(salt_offset, salt_size);
}

std::string_view body_of(const ReadBuffer& bytes) noexcept {
  if (bytes.size() <= body_offset) return {};
  return bytes.view().substr(body_offset);
}

}  // namespace

std::string_view SealedFileBytes::salt() const noexcept { return salt_of(bytes_); }

std::string_view SealedFileBytes::body() const noexcept { return body_of(bytes_); }

SealedData SealedFileBytes::sealed() const { return split_sealed_body(body()); }

ReadOpenedBytes::~ReadOpenedBytes() {
  // Wipes the capacity and not just the size, so the room behind the bytes is cleared too. After
  // open() has moved the buffer out there is no data left to wipe.
  if (bytes_.data()) sodium_memzero(bytes_.data(), bytes_.capacity());
}

std::string_view ReadOpenedBytes::salt() const noexcept { return salt_of(bytes_); }
std::string_view ReadOpenedBytes::nonce() const noexcept { return body_of(bytes_).substr(0, nonce_size); }
std::size_t ReadOpenedBytes::body_size() const noexcept { return body_of(bytes_).size(); }

OpenedFileBytes ReadOpenedBytes::open(const DerivedKey& key) && {
  using Outcome = BodyOpening::Outcome;
  // Without an opening, as for a file of one piece or less, the outcome counts as unsettled and
  // the body is opened below.
  Outcome outcome = opening_ ? opening_->outcome(bytes_.data(), bytes_.size()) : Outcome::unsettled;
  if (outcome != Outcome::unsettled && !opening_->opened_under(key)) {
    // Another key's opening says nothing of this one.
    opening_->close_again(bytes_.data());
    outcome = Outcome::unsettled;
  }
  // Only an unsettled body is opened here. A refused one is not tried again: it is passed on as
  // not opened, and its plaintext() is empty.
  if (outcome == Outcome::unsettled) return OpenedFileBytes(SealedFileBytes(std::move(bytes_)), key);
  return OpenedFileBytes(std::move(bytes_), outcome == Outcome::opened);
}

OpenedFileBytes::OpenedFileBytes(SealedFileBytes bytes, const DerivedKey& key)
    : bytes_(std::move(bytes.bytes_)) {
  // Keeps pointer and length inside a short buffer: 10 bytes give an offset of 10 and a length of
  // 0, where subtracting 23 from the size would wrap around.
  const std::size_t body_at = std::min(bytes_.size(), body_offset);
  opened_ = open_sealed_body_in_place(bytes_.data() + body_at, bytes_.size() - body_at, key);
}

OpenedFileBytes::~OpenedFileBytes() { sodium_memzero(bytes_.data(), bytes_.capacity()); }

std::string_view OpenedFileBytes::plaintext() const noexcept {
  if (!opened_) return {};
  // Of a 163-byte file, the plaintext is the 100 bytes from offset 47 up to the 16-byte tag.
  return bytes_.view().substr(body_offset + nonce_size, opened_size(bytes_.size() - body_offset));
}

std::size_t OpenedFileBytes::readable_behind() const noexcept {
  // With 163 bytes in a buffer of capacity 200 this is 16 + 37 = 53.
  return opened_ ? tag_size + (bytes_.capacity() - bytes_.size()) : 0;
}

SealedFile::SealedFile(std::filesystem::path path, const FileSystem& files)
    : SealedFile(std::move(path), SaveRules{&files, {}, {}}) {}

SealedFile::SealedFile(std::filesystem::path path, SaveRules rules)
    : path_(std::move(path)), rules_(std::move(rules)) {}

std::string SealedFile::read_salt() const {
  try {
    return std::string(read_header().salt());
  } catch (const FileError&) {
    return {};  // a missing file, or one that cannot be read, has no salt
  }
}

SealedFileBytes SealedFile::read() const {
  return SealedFileBytes(read_whole_file(*rules_.files, path_, rules_.largest_file));
}

ReadOpenedBytes SealedFile::read(const DerivedKey& key) const {
  // Below two pieces nothing of the opening would overlap the read.
  const FileStatus status = rules_.files->status(path_);
  // The status only chooses the way to read. A missing file also goes this way, and the read
  // itself reports it.
  if (status.kind != FileKind::regular || status.size <= read_piece_size) {
    return ReadOpenedBytes(read_whole_file(*rules_.files, path_, rules_.largest_file), nullptr);
  }
  auto opening = std::make_unique<BodyOpening>(key, body_offset, rules_.largest_file);
  ReadBuffer bytes = side_by_side(
      [&] {
        try {
          ReadBuffer read = read_whole_file(*rules_.files, path_, rules_.largest_file, opening.get());
          // A read that told nothing ends the following here.
          opening->read_ended(false);
          return read;
        } catch (...) {
          // The follower has to learn of a failed read as well, or it would go on waiting for
          // pieces that never come.
          opening->read_ended(false);
          throw;
        }
      },
      [&] { opening->follow(); });
  // Moving the buffer hands over its memory without copying, so what was opened in place stays at
  // the same address.
  return ReadOpenedBytes(std::move(bytes), std::move(opening));
}

SealedFileBytes SealedFile::read_header() const {
  return SealedFileBytes(rules_.files->read_file(path_, body_offset));
}

std::string SealedFile::read_sealed_header() const {
  return std::string(rules_.files->read_file(path_, sealed_header_size).view());
}

SealedData SealedFile::read_sealed() const { return read().sealed(); }

bool SealedFile::holds_sealed_body() const {
  // Only a regular file holds one; a directory's size says nothing about it.
  try {
    const FileStatus status = rules_.files->status(path_);
    return status.kind == FileKind::regular && status.size >= smallest_sealed_file;
  } catch (const FileError&) {
    return false;
  }
}

SecretString SealedFile::read_and_open(const DerivedKey& key) const {
  if (!holds_sealed_body()) return SecretString();
  const SealedFileBytes bytes = read();
  // Checked again on the bytes read, since another save may have replaced the file after the
  // status query.
  if (!bytes.holds_sealed_body()) return SecretString();
  return open_sealed_body(bytes.body(), key);
}

LockedSealedFile SealedFile::lock_for_change() const {
  return LockedSealedFile(LockedFile::lock(rules_, path_));
}

void SealedFile::seal_and_write(std::string_view plaintext, const DerivedKey& key) const {
  lock_for_change().seal_and_write(plaintext, key);
}

FileLock SealedFile::lock() const { return LockedFile::lock(rules_, path_).take_lock(); }

OpenedFile open_with_passphrase(const SealedFileBytes& bytes, std::string_view passphrase,
                                const KeyDerivation& derivation) {
  OpenedFile opened;
  if (!bytes.holds_sealed_body()) return opened;
  // Salt and body come from the same read, so a save in between cannot pair an old salt with a new
  // body. The key stays set even if the tag is refused; a key with an empty text can therefore
  // also mean that an empty text was sealed.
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
