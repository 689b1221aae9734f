#pragma once
// The one save sequence. Every call that writes a file goes through a
// LockedFile, which keeps each promise of a save by its structure:
//
//   lock      links resolved; a target that is neither a regular file nor
//             missing refused; missing parent directories made 0700; the
//             storage directory kept this user's alone; the target's lock
//             taken, also when it does not exist yet (on its lock file), within
//             the deadline of lock_wait.hpp; stale temporaries removed.
//   read      the whole file, bounded by largest_file_read, regular files only.
//   replace   a temporary file, created and locked only while the target's
//             lock is held, written (whole or streamed), flushed, renamed over
//             the target and the directory synced; the lock ends with it.
//
// A save through a symbolic link replaces the link's final target and keeps
// the link. A save never writes into the old file: a hard link to it keeps
// the old content.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "storage/file_system.hpp"
#include "storage/lock_wait.hpp"

namespace vault_storage {

// The most bytes any read of a whole file takes: 256 MiB.
inline constexpr std::uint64_t largest_file_read = std::uint64_t{256} << 20;

// A file longer than largest_file_read. Nothing was read into memory beyond it.
class FileTooLarge : public std::runtime_error {
 public:
  explicit FileTooLarge(const std::filesystem::path& path)
      : std::runtime_error("'" + path.string() + "' is larger than the 256 MiB a file may have") {}
};

// The whole regular file at path, at most largest_file_read bytes: FileTooLarge
// beyond, the errors of FileSystem::read_file otherwise.
std::string read_whole_file(const FileSystem& files, const std::filesystem::path& path);

// What every save works with: the file system, the directory kept private
// (the user's storage directory; none when empty) and how a lock is waited for.
struct SaveRules {
  const FileSystem* files = nullptr;
  std::filesystem::path private_directory;
  LockWait wait;
};

// Writes the new content of a save into its temporary file, piece by piece.
class ContentWriter {
 public:
  ContentWriter(const FileSystem& files, const TemporaryFile& temporary) noexcept
      : files_(&files), temporary_(&temporary) {}
  // Throws FileError ("write") naming the temporary file.
  void write(std::string_view bytes) const;

 private:
  const FileSystem* files_;
  const TemporaryFile* temporary_;
};

class LockedFile {
 public:
  // The lock step above. Throws FileBusy when the lock stays taken (at once
  // for LockWaiting::never), NotRegularFile for a target that is a device,
  // FIFO or socket, FileError ("lock", EISDIR) for a directory, and the
  // FileError of a failed step otherwise. Nothing is written before the lock.
  static LockedFile lock(const SaveRules& rules, const std::filesystem::path& path);

  LockedFile(LockedFile&&) noexcept = default;
  LockedFile& operator=(LockedFile&&) noexcept = default;

  // The file a save replaces: path with its links resolved.
  const std::filesystem::path& target() const noexcept { return target_; }
  // Until the save (or release) has ended it.
  bool held() const noexcept { return lock_.held(); }
  // Whether the target existed when it was locked; no other save can change that.
  bool existed() const noexcept { return existed_; }

  // The whole target as read_whole_file reads it; FileError ("open", ENOENT)
  // when it did not exist.
  std::string read() const;

  // Replaces the target with bytes (the replace step). On a failure before
  // the rename the temporary file is removed, the target left as it was and
  // the FileError thrown; a failed directory sync after it is thrown too.
  // Either way the lock ends: a second save needs a new LockedFile.
  void replace(std::string_view bytes);
  // The same, with the content written by write in as many pieces as it likes.
  void replace(const std::function<void(const ContentWriter&)>& write);

  // Lets the lock go without saving.
  void release() noexcept { lock_.release(); }
  // Hands over the lock alone, for a caller that only holds other saves off.
  FileLock take_lock() && noexcept { return std::move(lock_); }

 private:
  LockedFile(const SaveRules& rules, std::filesystem::path target, FileLock lock, bool existed)
      : rules_(rules), target_(std::move(target)), lock_(std::move(lock)), existed_(existed) {}

  void remove_stale_temporaries() const noexcept;

  SaveRules rules_;
  std::filesystem::path target_;
  FileLock lock_;
  bool existed_ = false;
};

}  // namespace vault_storage
