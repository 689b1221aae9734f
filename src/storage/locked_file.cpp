#include "storage/locked_file.hpp"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

namespace vault_storage {

namespace {

// Attempts that found the file replaced or gone are repeated at once; this
// bounds them for a caller that does not wait.
constexpr int most_immediate_attempts = 100;

std::filesystem::path lock_file_of(const std::filesystem::path& target) {
  return marked_sibling(target, lock_file_marker);
}

// The descriptor steps do not know the file's name; the error names it here.
template <class Step>
void on_temporary(const TemporaryFile& temporary, Step step) {
  try {
    step();
  } catch (const FileError& failure) {
    throw FileError(failure.operation(), failure.code(), temporary.path);
  }
}

// One attempt at the lock of target: the file itself when it is there, its
// lock file when it is not.
struct Attempt {
  LockOutcome outcome;
  FileLock lock;
  bool existed = false;
};

Attempt attempt_lock(const FileSystem& files, const std::filesystem::path& target) {
  const FileStatus status = files.status(target);
  if (status.kind == FileKind::directory) throw FileError("lock", EISDIR, target);
  if (status.kind == FileKind::other) throw NotRegularFile("lock", target);
  if (status.kind == FileKind::regular) {
    LockAttempt attempt = files.try_lock(target, CreateLockFile::no);
    return {attempt.outcome, std::move(attempt.lock), true};
  }
  const std::filesystem::path lock_file = lock_file_of(target);
  LockAttempt attempt = files.try_lock(lock_file, CreateLockFile::yes);
  if (attempt.outcome != LockOutcome::locked) return {attempt.outcome, {}, false};
  // Only its holder removes a lock file, and only while holding it: anyone
  // who locked the same file meanwhile finds it replaced and tries again.
  attempt.lock.remove_on_release(lock_file, files);
  if (files.status(target).kind != FileKind::missing) {
    // The target appeared before the lock file was held: lock that instead.
    attempt.lock.release();
    return {LockOutcome::replaced, {}, false};
  }
  return {LockOutcome::locked, std::move(attempt.lock), false};
}

// "256 MiB" for whole mebibytes, else the bytes.
std::string size_text(std::uint64_t size) {
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  if (size % mebibyte == 0) return std::to_string(size / mebibyte) + " MiB";
  return std::to_string(size) + " bytes";
}

// The bytes at path, read by read (given the most bytes it may take), as the
// largest file allows.
template <class Read>
ReadBuffer bounded(const FileSystem& files, const std::filesystem::path& path,
                   std::uint64_t largest, Read read) {
  // The size first, so that a file too large is refused without reading it;
  // one byte beyond the bound shows a file that grew past it since.
  const FileStatus status = files.status(path);
  if (status.kind == FileKind::regular && status.size > largest) throw FileTooLarge(path, largest);
  ReadBuffer bytes = read(static_cast<std::size_t>(largest) + 1);
  if (bytes.size() > largest) throw FileTooLarge(path, largest);
  return bytes;
}

}  // namespace

FileTooLarge::FileTooLarge(const std::filesystem::path& path, std::uint64_t largest)
    : std::runtime_error("'" + path.string() + "' is larger than the " + size_text(largest) +
                         " a file may have") {}

SaveTooLarge::SaveTooLarge(const std::filesystem::path& path, std::uint64_t largest)
    : std::runtime_error("'" + path.string() + "' would be larger than the " + size_text(largest) +
                         " a file may have; it was left as it was") {}

ReadBuffer read_whole_file(const FileSystem& files, const std::filesystem::path& path,
                           std::uint64_t largest, ReadFollower* follower) {
  return bounded(files, path, largest,
                 [&](std::size_t most) { return files.read_file(path, most, follower); });
}

void ContentWriter::write(std::string_view bytes) {
  // written_ never passes largest_, so the difference cannot wrap.
  if (bytes.size() > largest_ - written_) throw SaveTooLarge(*target_, largest_);
  on_temporary(*temporary_, [&] { files_->write_all(temporary_->fd, bytes); });
  written_ += bytes.size();
}

LockedFile LockedFile::lock(const SaveRules& rules, const std::filesystem::path& path) {
  const FileSystem& files = *rules.files;
  // A lock this holder let go of later is gone before it locks again.
  if (rules.releases) rules.releases->settle();
  // A link stays a link: the file it leads to is the one replaced.
  std::filesystem::path target = files.resolve_links(path);
  const FileStatus status = files.status(target);
  if (status.kind == FileKind::directory) throw FileError("lock", EISDIR, target);
  if (status.kind == FileKind::other) throw NotRegularFile("lock", target);
  if (const std::filesystem::path dir = target.parent_path(); !dir.empty()) {
    files.create_directories(dir);
  }
  if (!rules.private_directory.empty()) files.restrict_directory(rules.private_directory);

  const auto started = rules.wait.clock->now();
  int immediate = 0;
  for (int waited = 0;;) {
    Attempt attempt = attempt_lock(files, target);
    if (attempt.outcome == LockOutcome::locked) {
      LockedFile locked(rules, std::move(target), std::move(attempt.lock), attempt.existed);
      locked.remove_stale_temporaries();
      return locked;
    }
    const bool may_wait = rules.wait.waiting == LockWaiting::until_deadline;
    const auto waited_for = rules.wait.clock->now() - started;
    if (may_wait && waited_for >= lock_deadline) throw FileBusy(target);
    if (attempt.outcome == LockOutcome::busy) {
      if (!may_wait) throw FileBusy(target);
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(lock_deadline - waited_for);
      rules.wait.clock->sleep_for(std::min(lock_retry_delay(waited++), left));
    } else if (!may_wait && ++immediate >= most_immediate_attempts) {
      throw FileBusy(target);
    }
  }
}

std::string LockedFile::read_front(std::size_t size) const {
  if (!existed_) throw FileError("open", ENOENT, target_);
  return std::string(rules_.files->read_locked(lock_, target_, size).view());
}

ReadBuffer LockedFile::read() const {
  if (!existed_) throw FileError("open", ENOENT, target_);
  const FileSystem& files = *rules_.files;
  // No other descriptor of the file: closing one would drop a POSIX lock
  // (flock on NFS) that this one holds.
  return bounded(files, target_, rules_.largest_file,
                 [&](std::size_t most) { return files.read_locked(lock_, target_, most); });
}

void LockedFile::replace(std::string_view bytes) {
  replace([&](ContentWriter& writer) { writer.write(bytes); });
}

void LockedFile::replace(const std::function<void(ContentWriter&)>& write) {
  if (!lock_.held()) throw std::logic_error("a save without its lock");
  const FileSystem& files = *rules_.files;
  // Ends the lock however the save ends.
  FileLock lock = std::move(lock_);
  TemporaryFile temporary = files.create_temporary(target_);
  try {
    ContentWriter writer(files, temporary, target_, rules_.largest_file);
    write(writer);
    on_temporary(temporary, [&] { files.sync(temporary.fd); });
    // Renamed while still open, so that its lock marks it as in use until here.
    files.rename(temporary.path, target_);
  } catch (...) {
    temporary.fd.reset();
    files.remove(temporary.path);
    throw;
  }
  temporary.fd.reset();
  // The new content is in place; this makes the rename itself survive a crash.
  const std::filesystem::path dir = target_.parent_path();
  files.sync_directory(dir.empty() ? std::filesystem::path(".") : dir);
  if (rules_.releases) rules_.releases->hand_over(std::move(lock));
}

void LockedFile::remove_stale_temporaries() const noexcept {
  const FileSystem& files = *rules_.files;
  auto remove_if_free = [&](const std::filesystem::path& candidate) {
    try {
      // Held: a save in progress. Free: its save died before the rename.
      LockAttempt attempt = files.try_lock(candidate, CreateLockFile::no);
      if (attempt.outcome == LockOutcome::locked) files.remove(candidate);
    } catch (...) {
      // Not ours to judge (a link, a FIFO planted under such a name): left alone.
    }
  };
  for (const std::filesystem::path& temporary : files.temporaries_of(target_)) {
    remove_if_free(temporary);
  }
  // A lock file whose holder died after its rename; ours, while held, is busy.
  if (existed_) remove_if_free(lock_file_of(target_));
}

}  // namespace vault_storage
