#pragma once
// The one save sequence. Every call that writes a file goes through a
// LockedFile, which keeps each promise of a save by its structure:
//
//   lock      links resolved; a target that is neither a regular file nor
//             missing refused; missing parent directories made 0700; the
//             storage directory kept this user's alone; the target's lock
//             taken, also when it does not exist yet (on its lock file), within
//             the deadline of lock_wait.hpp; stale temporaries removed.
//   read      the whole file through the descriptor that holds its lock,
//             bounded by the rules' largest file, regular files only.
//   replace   a temporary file, created and locked only while the target's
//             lock is held, written (whole or streamed) up to the same bound,
//             flushed, renamed over the target and the directory synced; the
//             lock ends with it (let go of later where the rules say so: its
//             descriptor is the replaced file's last, and closing it frees
//             that file). A save that would pass the bound ends before
//             the rename: no save leaves a file that a read refuses.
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

#include "storage/deferred_release.hpp"
#include "storage/file_system.hpp"
#include "storage/lock_wait.hpp"

namespace vault_storage {

// The most bytes a file may have: no read of a whole file takes more, and no
// save writes more, so that every file saved can be read again. 256 MiB.
inline constexpr std::uint64_t largest_file_read = std::uint64_t{256} << 20;

// A file longer than the largest a read takes. Nothing was read into memory
// beyond it.
class FileTooLarge : public std::runtime_error {
 public:
  FileTooLarge(const std::filesystem::path& path, std::uint64_t largest);
};

// A save whose new file would be longer than the largest a read takes. It
// ended before its rename: the file at the path is as it was.
class SaveTooLarge : public std::runtime_error {
 public:
  SaveTooLarge(const std::filesystem::path& path, std::uint64_t largest);
};

// The whole regular file at path, at most largest bytes: FileTooLarge beyond,
// the errors of FileSystem::read_file otherwise, its pieces told to follower.
ReadBuffer read_whole_file(const FileSystem& files, const std::filesystem::path& path,
                           std::uint64_t largest = largest_file_read,
                           ReadFollower* follower = nullptr);

// What every save works with: the file system, the directory kept private
// (the user's storage directory; none when empty), how a lock is waited for,
// and the most bytes a file may have, which bounds the reads of whole files
// and the saves alike (smaller in tests only), and where the lock of a
// finished save is let go: on the caller's thread when none is given, else
// handed over to releases once the save has ended, which a lock taken
// under the same rules settles first.
struct SaveRules {
  const FileSystem* files = nullptr;
  std::filesystem::path private_directory;
  LockWait wait;
  std::uint64_t largest_file = largest_file_read;
  DeferredRelease* releases = nullptr;
};

// Writes the new content of a save into its temporary file, piece by piece,
// and counts it against the largest file a save may leave.
class ContentWriter {
 public:
  ContentWriter(const FileSystem& files, const TemporaryFile& temporary,
                const std::filesystem::path& target, std::uint64_t largest) noexcept
      : files_(&files), temporary_(&temporary), target_(&target), largest_(largest) {}
  // Throws SaveTooLarge, having written none of bytes, when they would take
  // the file past the largest; FileError ("write") naming the temporary file.
  void write(std::string_view bytes);

 private:
  const FileSystem* files_;
  const TemporaryFile* temporary_;
  const std::filesystem::path* target_;
  std::uint64_t largest_;
  std::uint64_t written_ = 0;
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

  // The whole target, bounded as read_whole_file bounds it, read through the
  // lock (FileSystem::read_locked) so that no other descriptor of it is
  // opened and closed while the lock is held; FileError ("open", ENOENT)
  // when it did not exist.
  ReadBuffer read() const;
  // At most size bytes from its start, read the same way.
  std::string read_front(std::size_t size) const;

  // Replaces the target with bytes (the replace step). On a failure before
  // the rename the temporary file is removed, the target left as it was and
  // the failure thrown: SaveTooLarge for content beyond the rules' largest
  // file, the FileError of the step otherwise; a failed directory sync after
  // it is thrown too. Either way the lock ends: a second save needs a new
  // LockedFile.
  void replace(std::string_view bytes);
  // The same, with the content written by write in as many pieces as it
  // likes; a piece that passes the largest file ends the save at once.
  void replace(const std::function<void(ContentWriter&)>& write);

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
