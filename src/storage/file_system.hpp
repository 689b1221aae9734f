#pragma once
// The file-system steps of a crash-safe write. The real implementation talks to
// POSIX; tests substitute one that fails at a chosen step.

#include <filesystem>
#include <string_view>

#include "storage/file_error.hpp"
#include "storage/unique_fd.hpp"

namespace vault_storage {

struct TemporaryFile {
  UniqueFd fd;
  std::filesystem::path path;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Every missing directory of dir, parents first, with mode 0700.
  // Operation name: "create_directories".
  virtual void create_directories(const std::filesystem::path& dir) const = 0;
  // A new, exclusive file with mode 0600 beside target ("create_temporary").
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
};

// The operating system's file system. Stateless.
const FileSystem& posix_file_system();

// Writes bytes as the whole new content of target: parents created, a
// temporary file beside it written, flushed and renamed over it, the directory
// synced. On any failure the temporary file is removed, target is left as it
// was, and the FileError is thrown.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           const FileSystem& files = posix_file_system());

}  // namespace vault_storage
