#pragma once
// The file system as the storage layer sees it: the platform's primitives and
// nothing more. The save sequence built from them (locks with a deadline,
// bounded reads, temporary files, clean-up, rename, directory sync, the
// storage directory's mode) lives in storage/locked_file.hpp, once for every
// platform. The real seam talks to POSIX (posix_file_system.hpp) or to Windows
// (windows_file_system.hpp), as native_file_system.hpp chooses; tests
// substitute one that fails at a chosen step.
//
// Every primitive that can fail throws FileError naming its operation (given
// in quotes below), except where a contract says otherwise.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_error.hpp"
#include "storage/read_buffer.hpp"
#include "storage/unique_fd.hpp"

namespace vault_storage {

enum class FileKind { missing, regular, directory, other };

struct FileStatus {
  FileKind kind = FileKind::missing;
  std::uint64_t size = 0;  // of a regular file
  // Which file it is (device and inode; on Windows volume serial and file
  // index) and when it was last written, in the platform's own units: a
  // file replaced or rewritten since an earlier status differs in one of them.
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t written = 0;
};

struct TemporaryFile {
  UniqueFd fd;
  std::filesystem::path path;
};

class FileSystem;

// Follows a whole read (FileSystem::read_file, read_locked) as its pieces
// land, so that work on the bytes can start before the read ends. Told on
// the reading thread; a follower that hands the bytes to another thread
// makes sure that thread is done with them before read_ended returns.
class ReadFollower {
 public:
  // The first size bytes are at bytes, in the memory the read returns; the
  // read writes only behind them, and they stay there until read_ended. The
  // follower may work on them in place. whole is the file's size when it
  // was opened (at most the bound): size never passes it.
  virtual void landed(char* bytes, std::size_t size, std::size_t whole) = 0;
  // Nothing more is told. whole_read: the read returns exactly the whole
  // bytes it told. Otherwise the read failed, the file shrank, or it grew
  // past whole and the bytes are about to move: a follower that worked on
  // them in place gives them back as they landed. Called once by every read
  // that got as far as reading (one that fails before, at "open", never
  // calls it). Returns once nothing reads or writes the bytes any longer.
  virtual void read_ended(bool whole_read) noexcept = 0;

 protected:
  ~ReadFollower() = default;
};

// An exclusive advisory lock on one file, held while the value lives. The
// kernel drops it when the process dies, so no stale lock is ever held. A lock
// taken on a lock file (for a target that does not exist yet) removes that
// file when it is let go, while still holding it.
class FileLock {
 public:
  FileLock() noexcept = default;
  explicit FileLock(UniqueFd fd) noexcept : fd_(std::move(fd)) {}
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      release();
      fd_ = std::move(other.fd_);
      remove_on_release_ = std::move(other.remove_on_release_);
      files_ = other.files_;
      other.remove_on_release_.clear();
    }
    return *this;
  }
  ~FileLock() { release(); }

  bool held() const noexcept { return static_cast<bool>(fd_); }
  const UniqueFd& fd() const noexcept { return fd_; }

  // Makes release remove path (a lock file) before the lock goes.
  void remove_on_release(std::filesystem::path path, const FileSystem& files) {
    remove_on_release_ = std::move(path);
    files_ = &files;
  }

  inline void release() noexcept;

 private:
  UniqueFd fd_;
  std::filesystem::path remove_on_release_;
  const FileSystem* files_ = nullptr;
};

// What one attempt at a lock found.
enum class LockOutcome {
  locked,    // the lock is held, on the file that is now at the path
  busy,      // another holder has it; nothing was changed
  missing,   // nothing is at the path (and none was to be created)
  replaced,  // the file was locked, but another file (or none) is now at the path
};

struct LockAttempt {
  LockOutcome outcome = LockOutcome::missing;
  FileLock lock;  // held only for locked
};

enum class CreateLockFile { no, yes };

// Every temporary file of a save is named "." + target file name + this
// marker + six random characters, and the lock file of a target that does
// not exist yet "." + target file name + lock_file_marker (on Windows the
// lock file of every target: see windows_file_system.cpp). No name can
// denote either:
// - POSIX: a name never holds "\" in a file name (the storage location turns
//   it into a separator), and the markers hold one.
// - Windows: "\" separates there too, so the markers hold DEL (0x7F)
//   instead. Windows file names may hold it, the Windows name rule refuses it
//   in names (windows_name_rule.hpp), and no other byte or byte sequence of
//   any ANSI code page reads as it, so no name's path can produce it.
#ifdef _WIN32
inline constexpr std::string_view temporary_marker = "\x7F" "saving-";
inline constexpr std::string_view lock_file_marker = "\x7F" "lock";
#else
inline constexpr std::string_view temporary_marker = "\\saving-";
inline constexpr std::string_view lock_file_marker = "\\lock";
#endif
inline constexpr std::size_t temporary_suffix_size = 6;

// "." + file's name + marker, beside file. The name is joined in the path's
// own encoding, so that no conversion changes it.
inline std::filesystem::path marked_sibling(const std::filesystem::path& file,
                                            std::string_view marker) {
  std::filesystem::path name = ".";
  name += file.filename();
  name += marker;
  return file.parent_path() / name;
}

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What is at path, links followed; missing also when a parent is not a
  // directory ("exists").
  virtual FileStatus status(const std::filesystem::path& path) const = 0;

  // At most max_bytes from the start of the regular file at path (links
  // followed), into memory sized once from the file's size, read in pieces
  // of read_piece_size bytes (bounded_read.hpp) that follower, where there
  // is one, is told of as they land. Opening never waits (a FIFO does not
  // block it). Refuses anything but a regular file, checked on the opened
  // file itself: NotRegularFile, or "read" with EISDIR for a directory.
  // Missing or unreadable: "open"; a failed read: "read".
  virtual ReadBuffer read_file(const std::filesystem::path& path, std::size_t max_bytes,
                               ReadFollower* follower = nullptr) const = 0;

  // read_file of the regular file at path whose lock is held by lock (taken
  // by try_lock on path itself), with no new descriptor of it where the lock
  // is one: POSIX drops a process's byte-range locks on a file (what flock is
  // on NFS) when any descriptor of it is closed, so the read goes through the
  // lock's own descriptor, from the start. Where the lock lives in a file of
  // its own (Windows), the file is opened for the read as read_file opens it.
  virtual ReadBuffer read_locked(const FileLock& lock, const std::filesystem::path& path,
                                 std::size_t max_bytes, ReadFollower* follower = nullptr) const = 0;

  // Every missing directory of dir, parents first, with mode 0700
  // ("create_directories"); ENOTDIR where a part is something else.
  virtual void create_directories(const std::filesystem::path& dir) const = 0;

  // A new, exclusive file with mode 0600 beside target, named as
  // temporary_marker says, and locked (as try_lock would) before it is
  // returned ("create_temporary"). The save sequence calls it only while it
  // holds target's lock, so no clean-up of target's temporaries can run
  // between its creation and its lock.
  virtual TemporaryFile create_temporary(const std::filesystem::path& target) const = 0;
  // All of bytes, retrying short writes ("write").
  virtual void write_all(const UniqueFd& fd, std::string_view bytes) const = 0;
  // File contents to stable storage ("fsync").
  virtual void sync(const UniqueFd& fd) const = 0;
  // Atomic replacement of to by from, both in one directory ("rename").
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) const = 0;
  // The directory entry of a rename to stable storage ("fsync_directory").
  // Where the file system cannot sync directories this does nothing.
  virtual void sync_directory(const std::filesystem::path& dir) const = 0;
  // Best-effort removal of one directory entry (no link followed); never throws.
  virtual void remove(const std::filesystem::path& path) const noexcept = 0;
  // Takes group and other access away from an existing directory of this
  // user, whoever made it; nothing for anything else. Never throws.
  virtual void restrict_directory(const std::filesystem::path& dir) const noexcept = 0;

  // The file that a save of path replaces: the final target of a chain of
  // symbolic links, or path itself. Never fails: where a link cannot be read
  // the path reached so far is returned.
  virtual std::filesystem::path resolve_links(const std::filesystem::path& path) const = 0;

  // One attempt, never waiting, at the exclusive lock of the file at path
  // (no link followed in its last part), opened for writing where it can be
  // (NFS grants an exclusive lock only then) and for reading otherwise. With
  // CreateLockFile::yes a missing file is created empty with mode 0600
  // first. After the lock is granted the file locked is compared with the
  // file now at path (device and inode): replaced when they differ. Refuses
  // a file that is neither regular nor missing with NotRegularFile ("lock"
  // with EISDIR for a directory); any other failure: "lock".
  virtual LockAttempt try_lock(const std::filesystem::path& path, CreateLockFile create) const = 0;

  // The temporary files of target that are there now (any save's, running or
  // dead), by temporary_marker's pattern. Best effort: none when the
  // directory cannot be listed. Never throws.
  virtual std::vector<std::filesystem::path> temporaries_of(
      const std::filesystem::path& target) const noexcept = 0;
};

void FileLock::release() noexcept {
  if (fd_ && files_ && !remove_on_release_.empty()) files_->remove(remove_on_release_);
  remove_on_release_.clear();
  fd_.reset();
}

}  // namespace vault_storage
