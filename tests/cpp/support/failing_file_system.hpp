#pragma once
// A file system that does the real work but fails at one chosen step, the way
// a full or broken disk would.

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/file_system.hpp"
#include "storage/native_file_system.hpp"

namespace test_support {

class FailingFileSystem : public vault_storage::FileSystem {
 public:
  // step is an operation name of FileSystem: "exists", "open", "read",
  // "create_directories", "create_temporary", "write", "fsync", "rename",
  // "fsync_directory" or "lock"; or "read_midway", a whole read that fails
  // ("read") once its first piece has landed.
  explicit FailingFileSystem(std::string step, int errno_value = EIO)
      : step_(std::move(step)), errno_value_(errno_value) {}

  vault_storage::FileStatus status(const std::filesystem::path& path) const override {
    fail_at("exists", path);
    return real().status(path);
  }
  vault_storage::ReadBuffer read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                      vault_storage::ReadFollower* follower = nullptr) const override {
    fail_at("open", path);
    fail_at("read", path);
    FailingMidway midway(*this, path, follower);
    return real().read_file(path, max_bytes, &midway);
  }
  vault_storage::ReadBuffer read_locked(const vault_storage::FileLock& lock,
                                        const std::filesystem::path& path, std::size_t max_bytes,
                                        vault_storage::ReadFollower* follower = nullptr) const override {
    fail_at("read", path);
    FailingMidway midway(*this, path, follower);
    return real().read_locked(lock, path, max_bytes, &midway);
  }
  void create_directories(const std::filesystem::path& dir) const override {
    fail_at("create_directories", dir);
    real().create_directories(dir);
  }
  vault_storage::TemporaryFile create_temporary(const std::filesystem::path& target) const override {
    fail_at("create_temporary", target);
    return real().create_temporary(target);
  }
  void write_all(const vault_storage::UniqueFd& fd, std::string_view bytes) const override {
    if (step_ == "write") {
      // Half the bytes reach the file before the disk gives out.
      real().write_all(fd, bytes.substr(0, bytes.size() / 2));
      fail_at("write", {});
    }
    real().write_all(fd, bytes);
  }
  void sync(const vault_storage::UniqueFd& fd) const override {
    fail_at("fsync", {});
    real().sync(fd);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    fail_at("rename", to);
    real().rename(from, to);
  }
  void sync_directory(const std::filesystem::path& dir) const override {
    fail_at("fsync_directory", dir);
    real().sync_directory(dir);
  }
  void remove(const std::filesystem::path& path) const noexcept override { real().remove(path); }
  std::filesystem::path resolve_links(const std::filesystem::path& path) const override {
    return real().resolve_links(path);
  }
  vault_storage::LockAttempt try_lock(const std::filesystem::path& path,
                                      vault_storage::CreateLockFile create) const override {
    fail_at("lock", path);
    return real().try_lock(path, create);
  }
  void restrict_directory(const std::filesystem::path& dir) const noexcept override {
    real().restrict_directory(dir);
  }
  std::vector<std::filesystem::path> temporaries_of(
      const std::filesystem::path& target) const noexcept override {
    return real().temporaries_of(target);
  }

 private:
  static const vault_storage::FileSystem& real() { return vault_storage::native_file_system(); }

  // Tells the read's own follower what lands, and fails the read after its
  // first piece where the step is "read_midway".
  class FailingMidway final : public vault_storage::ReadFollower {
   public:
    FailingMidway(const FailingFileSystem& files, const std::filesystem::path& path,
                  vault_storage::ReadFollower* follower)
        : files_(files), path_(path), follower_(follower) {}
    void landed(char* bytes, std::size_t size, std::size_t whole) override {
      if (follower_) follower_->landed(bytes, size, whole);
      if (files_.step_ == "read_midway") {
        throw vault_storage::FileError("read", files_.errno_value_, path_);
      }
    }
    void read_ended(bool whole_read) noexcept override {
      if (follower_) follower_->read_ended(whole_read);
    }

   private:
    const FailingFileSystem& files_;
    const std::filesystem::path& path_;
    vault_storage::ReadFollower* follower_;
  };

  void fail_at(std::string_view step, const std::filesystem::path& path) const {
    // The match is exact, so a misspelt step fails nothing and a test using it would run against
    // the plain native file system.
    if (step == step_) throw vault_storage::FileError(step_, errno_value_, path);
  }

  std::string step_;
  int errno_value_;
};

}  // namespace test_support
