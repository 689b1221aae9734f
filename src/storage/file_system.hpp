#pragma once
// The file system as the calls see it: reads, existence checks, the steps of a
// crash-safe write, links and locks. The real one talks to POSIX; tests
// substitute one that fails at a chosen step.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/file_error.hpp"
#include "storage/unique_fd.hpp"

namespace vault_storage {

enum class FileKind { missing, regular, directory, other };

struct FileStatus {
  FileKind kind = FileKind::missing;
  std::uint64_t size = 0;  // of a regular file
};

struct TemporaryFile {
  UniqueFd fd;
  std::filesystem::path path;
};

// An exclusive advisory lock on one file, held while the value lives. The
// kernel drops it when the process dies, so no stale lock is ever left.
class FileLock {
 public:
  FileLock() noexcept = default;
  explicit FileLock(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

  bool held() const noexcept { return static_cast<bool>(fd_); }
  void release() noexcept { fd_.reset(); }

 private:
  UniqueFd fd_;
};

// Every temporary file of a save is named "." + target file name + this
// marker + six random characters. A name never holds "\" in a file name (the
// storage location turns it into a separator), so no name can denote one.
inline constexpr std::string_view temporary_marker = "\\saving-";

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What is at path, links followed; missing also when a parent is not a
  // directory. Throws FileError ("exists") for any other failure.
  virtual FileStatus status(const std::filesystem::path& path) const = 0;
  // At most max_bytes from the start of the file, in one read where the size
  // is known. Throws FileError ("open", "read"). Never waits for a writer.
  virtual std::string read_file(const std::filesystem::path& path, std::size_t max_bytes) const = 0;

  // Every missing directory of dir, parents first, with mode 0700.
  // Operation name: "create_directories".
  virtual void create_directories(const std::filesystem::path& dir) const = 0;
  // A new, exclusive file with mode 0600 beside target, locked while its
  // descriptor is open ("create_temporary").
  virtual TemporaryFile create_temporary(const std::filesystem::path& target) const = 0;
  // All of bytes, retrying short writes ("write").
  virtual void write_all(const UniqueFd& fd, std::string_view bytes) const = 0;
  // File contents to stable storage ("fsync").
  virtual void sync(const UniqueFd& fd) const = 0;
  // Atomic replacement of to by from ("rename").
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) const = 0;
  // The directory entry of a rename to stable storage ("fsync_directory").
  virtual void sync_directory(const std::filesystem::path& dir) const = 0;
  // Best-effort clean-up of a temporary file; never throws.
  virtual void remove(const std::filesystem::path& path) const noexcept = 0;
  // Takes group and other access away from an existing directory of this
  // user, whoever made it; nothing for anything else. Never throws.
  virtual void restrict_directory(const std::filesystem::path& dir) const noexcept = 0;

  // The file that a save of path replaces: the final target of a chain of
  // symbolic links, or path itself.
  virtual std::filesystem::path resolve_links(const std::filesystem::path& path) const = 0;
  // Waits for the exclusive lock of the file at path ("lock"). When another
  // writer replaced the file meanwhile, the new file is locked instead.
  virtual FileLock lock(const std::filesystem::path& path) const = 0;
  // Removes the temporary files of target that interrupted saves left behind,
  // sparing those whose save is still running. Best effort; never throws.
  virtual void remove_stale_temporaries(const std::filesystem::path& target) const noexcept = 0;
};

}  // namespace vault_storage
