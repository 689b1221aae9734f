#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "storage/file_system.hpp"

namespace vault_storage {

namespace {

constexpr mode_t private_directory_mode = 0700;
constexpr mode_t private_file_mode = 0600;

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

class PosixFileSystem final : public FileSystem {
 public:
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
        target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX");
    std::string name = pattern.string();
    UniqueFd fd(::mkstemp(name.data()));
    if (!fd) throw FileError("create_temporary", errno, pattern);
    if (::fchmod(fd.get(), private_file_mode) != 0) {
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
};

}  // namespace

const FileSystem& posix_file_system() {
  static const PosixFileSystem files;
  return files;
}

}  // namespace vault_storage
