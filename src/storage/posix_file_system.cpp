#include "storage/posix_file_system.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/bounded_read.hpp"

namespace vault_storage {

namespace {

constexpr mode_t private_directory_mode = 0700;
constexpr mode_t private_file_mode = 0600;
constexpr int most_links_followed = 40;  // as the kernel's own limit

bool is_existing_directory(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int flush_to_disk(int fd) {
#ifdef __APPLE__
  // On macOS fsync() stops at the drive's cache; F_FULLFSYNC goes through it.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

int lock_descriptor(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// O_NONBLOCK changes nothing for regular files; for a FIFO it makes open and
// read fail or end at once instead of waiting for a writer that may never come.
UniqueFd open_for_reading(const std::filesystem::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A failed open as the caller reports it: a socket, which cannot be opened at
// all (ENXIO), is refused as not being a regular file, like a FIFO or a device.
[[noreturn]] void throw_open_failure(const char* operation, int error,
                                     const std::filesystem::path& path) {
  struct stat found {};
  if (error == ENXIO && ::stat(path.c_str(), &found) == 0 && S_ISSOCK(found.st_mode)) {
    throw NotRegularFile(operation, path);
  }
  throw FileError(operation, error, path);
}

std::string temporary_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + std::string(temporary_marker);
}

// At most max_bytes of the regular file open at fd, from its start whatever
// the descriptor's offset.
ReadBuffer read_open_file(const UniqueFd& fd, const std::filesystem::path& path,
                          std::size_t max_bytes, ReadFollower* follower) {
  struct stat found {};
  if (::fstat(fd.get(), &found) != 0) throw FileError("open", errno, path);
  if (S_ISDIR(found.st_mode)) throw FileError("read", EISDIR, path);
  if (!S_ISREG(found.st_mode)) throw NotRegularFile("open", path);
  off_t offset = 0;
  return read_bounded(max_bytes, static_cast<std::uint64_t>(found.st_size),
                      [&](char* into, std::size_t room) {
                        for (;;) {
                          const ssize_t count = ::pread(fd.get(), into, room, offset);
                          if (count >= 0) {
                            offset += count;
                            return static_cast<std::size_t>(count);
                          }
                          if (errno != EINTR) throw FileError("read", errno, path);
                        }
                      },
                      follower);
}

// A file to lock, opened for writing where it can be: over NFS, where flock
// is a byte-range lock, an exclusive lock needs that. A file this user may
// only read, or one on a read-only file system, is locked for reading.
UniqueFd open_for_locking(const std::filesystem::path& path, CreateLockFile create) {
  constexpr int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  if (create == CreateLockFile::yes) {
    return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | flags, private_file_mode));
  }
  UniqueFd fd(::open(path.c_str(), O_RDWR | flags));
  if (!fd && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
    fd = UniqueFd(::open(path.c_str(), O_RDONLY | flags));
  }
  return fd;
}

class PosixFileSystem final : public FileSystem {
 public:
  FileStatus status(const std::filesystem::path& path) const override {
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      throw FileError("exists", errno, path);
    }
    if (S_ISREG(found.st_mode)) {
#ifdef __APPLE__
      const struct timespec written = found.st_mtimespec;
#else
      const struct timespec written = found.st_mtim;
#endif
      return {FileKind::regular, static_cast<std::uint64_t>(found.st_size),
              static_cast<std::uint64_t>(found.st_dev), static_cast<std::uint64_t>(found.st_ino),
              static_cast<std::int64_t>(written.tv_sec) * 1000000000 + written.tv_nsec};
    }
    return {S_ISDIR(found.st_mode) ? FileKind::directory : FileKind::other, 0};
  }

  ReadBuffer read_file(const std::filesystem::path& path, std::size_t max_bytes,
                       ReadFollower* follower) const override {
    const UniqueFd fd = open_for_reading(path);
    if (!fd) throw_open_failure("open", errno, path);
    return read_open_file(fd, path, max_bytes, follower);
  }

  ReadBuffer read_locked(const FileLock& lock, const std::filesystem::path& path,
                         std::size_t max_bytes, ReadFollower* follower) const override {
    if (!lock.held()) throw std::logic_error("a read through a lock that is not held");
    return read_open_file(lock.fd(), path, max_bytes, follower);
  }

  void create_directories(const std::filesystem::path& dir) const override {
    std::filesystem::path prefix;
    for (const auto& component : dir) {
      prefix /= component;
      if (component.empty()) continue;  // the empty last part of a trailing separator
      if (::mkdir(prefix.c_str(), private_directory_mode) == 0) continue;
      const int error = errno;
      // An existing directory is fine, whatever mkdir says about it (EEXIST,
      // or EACCES / EROFS on some systems).
      if (is_existing_directory(prefix)) continue;
      throw FileError("create_directories", error == EEXIST ? ENOTDIR : error, dir);
    }
  }

  TemporaryFile create_temporary(const std::filesystem::path& target) const override {
    // A hidden name beside the target, so the final rename stays within one directory.
    const std::filesystem::path pattern =
        target.parent_path() / (temporary_prefix(target) + std::string(temporary_suffix_size, 'X'));
    std::string name = pattern.string();
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) throw FileError("create_temporary", errno, pattern);
    // The lock tells a clean-up in another save that this file is in use. Nobody
    // else can hold it yet: LOCK_NB only guards against waiting on a surprise.
    if (::fchmod(fd.get(), private_file_mode) != 0 ||
        lock_descriptor(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::unlink(name.c_str());
      throw FileError("create_temporary", error, name);
    }
    return TemporaryFile{std::move(fd), name};
  }

  void write_all(const UniqueFd& fd, std::string_view bytes) const override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throw FileError("write", errno, {});
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  void sync(const UniqueFd& fd) const override {
    if (flush_to_disk(fd.get()) != 0) throw FileError("fsync", errno, {});
  }

  void rename(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    if (::rename(from.c_str(), to.c_str()) != 0) throw FileError("rename", errno, to);
  }

  void sync_directory(const std::filesystem::path& dir) const override {
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) throw FileError("fsync_directory", errno, dir);
    // EINVAL: a file system that cannot sync directories; the rename stands.
    if (flush_to_disk(fd.get()) != 0 && errno != EINVAL) {
      throw FileError("fsync_directory", errno, dir);
    }
  }

  void remove(const std::filesystem::path& path) const noexcept override {
    ::unlink(path.c_str());
  }

  void restrict_directory(const std::filesystem::path& dir) const noexcept override {
    struct stat found {};
    if (::stat(dir.c_str(), &found) != 0 || !S_ISDIR(found.st_mode)) return;
    if (found.st_uid != ::geteuid() || (found.st_mode & 077) == 0) return;
    ::chmod(dir.c_str(), found.st_mode & 0700);
  }

  std::filesystem::path resolve_links(const std::filesystem::path& path) const override {
    std::filesystem::path file = path;
    for (int followed = 0; followed < most_links_followed; ++followed) {
      struct stat found {};
      if (::lstat(file.c_str(), &found) != 0 || !S_ISLNK(found.st_mode)) return file;
      std::string link(static_cast<std::size_t>(found.st_size > 0 ? found.st_size : 256) + 1, '\0');
      const ssize_t size = ::readlink(file.c_str(), link.data(), link.size());
      if (size < 0 || static_cast<std::size_t>(size) >= link.size()) return file;
      link.resize(static_cast<std::size_t>(size));
      const std::filesystem::path next(link);
      file = next.is_absolute() ? next : file.parent_path() / next;
    }
    return file;  // a loop: the rename will replace the last link reached
  }

  LockAttempt try_lock(const std::filesystem::path& path, CreateLockFile create) const override {
    UniqueFd fd = open_for_locking(path, create);
    if (!fd) {
      if (errno == ENOENT) return {LockOutcome::missing, {}};
      throw_open_failure("lock", errno, path);
    }
    struct stat locked {};
    if (::fstat(fd.get(), &locked) != 0) throw FileError("lock", errno, path);
    if (S_ISDIR(locked.st_mode)) throw FileError("lock", EISDIR, path);
    if (!S_ISREG(locked.st_mode)) throw NotRegularFile("lock", path);
    if (lock_descriptor(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return {LockOutcome::busy, {}};
      throw FileError("lock", errno, path);
    }
    // A holder before us may have renamed a new file over the one locked
    // here, or removed it; only a lock on the file now at path counts.
    struct stat current {};
    if (::lstat(path.c_str(), &current) != 0 || !same_file(locked, current)) {
      return {LockOutcome::replaced, {}};
    }
    return {LockOutcome::locked, FileLock(std::move(fd))};
  }

  std::vector<std::filesystem::path> temporaries_of(
      const std::filesystem::path& target) const noexcept override {
    std::vector<std::filesystem::path> found;
    try {
      const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
      const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
      if (!listing) return found;
      const std::string prefix = temporary_prefix(target);
      while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() == prefix.size() + temporary_suffix_size &&
            name.compare(0, prefix.size(), prefix) == 0) {
          found.push_back(dir / std::string(name));
        }
      }
    } catch (...) {
      // Out of memory while listing: fewer temporaries are removed this time.
    }
    return found;
  }
};

}  // namespace

const FileSystem& posix_file_system() {
  static const PosixFileSystem files;
  return files;
}

}  // namespace vault_storage
