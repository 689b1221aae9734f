// The seam on Windows. Every call is the wide-character one, on paths that
// the storage location already read in the ANSI code page. Descriptors are
// the C runtime's, each wrapping a Win32 handle that close() closes.
#ifdef _WIN32
#include "storage/windows_file_system.hpp"

#include <fcntl.h>
#include <io.h>
#include <sodium.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "storage/bounded_read.hpp"

namespace vault_storage {

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How long a rename waits out a reader that holds the target open for a
// moment (another save's check of the file, a virus scanner, an indexer), in
// milliseconds: half a second, since the rename may run on a thread of the
// host's pool, which a wait must not hold for long (a key derivation holds
// one for about a quarter of that), yet eight savers of one file, each
// looking at it while it waits for the lock, have held it for 100 ms under Wine.
constexpr DWORD rename_patience = 500;
constexpr DWORD longest_rename_pause = 25;
constexpr int most_temporary_names_tried = 100;

// The errno value Linux gives for the failure a Win32 error reports.
int linux_errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    // A component longer than the file system takes (255 characters; a name
    // with a character Windows refuses never gets here, the name rule refused
    // it), or a path longer than Windows takes.
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_BUSY:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default: {
      const std::error_condition known = std::system_category().default_error_condition(static_cast<int>(error));
      return known.category() == std::generic_category() ? known.value() : EIO;
    }
  }
}

class Win32FileErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "win32"; }
  std::string message(int error) const override { return std::system_category().message(error); }
  std::error_condition default_error_condition(int error) const noexcept override {
    return {linux_errno_of(static_cast<DWORD>(error)), std::generic_category()};
  }
};

[[noreturn]] void fail(const char* operation, const std::filesystem::path& path,
                       DWORD error = GetLastError()) {
  throw FileError(operation, std::error_code(static_cast<int>(error), win32_file_errors()), path);
}

// The answers that mean nothing is there (a parent that is a file included).
// Not ERROR_INVALID_NAME: that is a name too long, and would be forever.
bool means_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_BAD_NETPATH || error == ERROR_DIRECTORY;
}

// Another process has the file open in a way that keeps it from being replaced.
bool held_open_by_another(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The longest name component that the file systems Windows keeps local data
// on take (NTFS, exFAT, FAT's long names), in UTF-16 units. Paths are checked
// before they are used: Wine answers a longer component as a file not found.
constexpr std::size_t longest_component = 255;

bool has_component_too_long(const std::filesystem::path& path) {
  return std::any_of(path.begin(), path.end(), [](const std::filesystem::path& component) {
    return component.native().size() > longest_component;
  });
}

Handle open(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition,
            DWORD flags) {
  if (has_component_too_long(path)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

UniqueFd adopt(Handle handle, const char* operation, const std::filesystem::path& path) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
  if (fd < 0) throw FileError(operation, errno, path);
  handle.release();
  return UniqueFd(fd);
}

HANDLE handle_of(const UniqueFd& fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd.get())); }

std::wstring widened(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool contains(std::wstring_view text, std::string_view ascii) {
  return text.find(widened(ascii)) != std::wstring_view::npos;
}

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() &&
         CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                              static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

struct FileSearch {
  HANDLE handle;
  explicit FileSearch(HANDLE search) noexcept : handle(search) {}
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;
  ~FileSearch() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

// The name of the directory entry at path as the directory keeps it: the long
// name for a short one. Empty when there is none.
std::wstring entry_name(const std::filesystem::path& path) {
  WIN32_FIND_DATAW entry;
  const FileSearch search(FindFirstFileW(path.c_str(), &entry));
  return search.handle == INVALID_HANDLE_VALUE ? std::wstring() : std::wstring(entry.cFileName);
}

FileStatus status_of(HANDLE file, const char* operation, const std::filesystem::path& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) fail(operation, path);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {FileKind::directory, 0};
  if (GetFileType(file) != FILE_TYPE_DISK) return {FileKind::other, 0};
  return {FileKind::regular, (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime)};
}

std::string random_suffix() {
  // Lower case only: the file system ignores case.
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(temporary_suffix_size, '\0');
  for (char& c : suffix) c = alphabet[randombytes_uniform(sizeof(alphabet) - 1)];
  return suffix;
}

std::filesystem::path without_verbatim_prefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// A file whose deletion is pending (its last holder let it go, and a reader
// of its attributes, a scanner say, still has it open) refuses every opener
// with ERROR_ACCESS_DENIED and its attributes too, yet is still listed. A file
// that is only denied to this user (read-only, or another user's) shows its
// attributes.
bool deletion_pending(const std::filesystem::path& path) {
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_ACCESS_DENIED && !entry_name(path).empty();
}

// Whoever has a lock file open holds the lock: it is opened with no sharing,
// so every other opener is refused, and deleted by the system when its one
// handle closes, a killed process's included. Only a holder (a sharing
// violation) or a lock file on its way out is busy: a lock file this user may
// not delete, or one whose name is too long, fails at once.
LockAttempt lock_lock_file(const std::filesystem::path& lock_file, CreateLockFile create) {
  Handle file = open(lock_file, GENERIC_READ | DELETE, 0,
                     create == CreateLockFile::yes ? OPEN_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
  if (!file) {
    const DWORD error = GetLastError();
    if (means_missing(error)) return {LockOutcome::missing, {}};
    if (error == ERROR_SHARING_VIOLATION) return {LockOutcome::busy, {}};
    if (error == ERROR_ACCESS_DENIED && deletion_pending(lock_file)) return {LockOutcome::busy, {}};
    fail("lock", lock_file, error);
  }
  return {LockOutcome::locked, FileLock(adopt(std::move(file), "lock", lock_file))};
}

// A running save keeps its temporary file open for writing and lets nobody
// else write it; a clean-up that gets write access knows the save is dead.
LockAttempt lock_temporary(const std::filesystem::path& temporary) {
  Handle file = open(temporary, GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT);
  if (!file) {
    const DWORD error = GetLastError();
    if (means_missing(error)) return {LockOutcome::missing, {}};
    if (error == ERROR_SHARING_VIOLATION) return {LockOutcome::busy, {}};
    fail("lock", temporary, error);
  }
  return {LockOutcome::locked, FileLock(adopt(std::move(file), "lock", temporary))};
}

class WindowsFileSystem final : public FileSystem {
 public:
  FileStatus status(const std::filesystem::path& path) const override {
    // Attribute access only: no sharing mode of another opener refuses it.
    const Handle file = open(path, FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS);
    if (!file) {
      const DWORD error = GetLastError();
      if (means_missing(error)) return {};
      fail("exists", path, error);
    }
    return status_of(file.get(), "exists", path);
  }

  ReadBuffer read_file(const std::filesystem::path& path, std::size_t max_bytes,
                       ReadFollower* follower) const override {
    // Shared with everyone, so that a save may rename over it meanwhile.
    const Handle file = open(path, GENERIC_READ, share_all, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file) fail("open", path);
    const FileStatus found = status_of(file.get(), "open", path);
    if (found.kind == FileKind::directory) throw FileError("read", EISDIR, path);
    if (found.kind != FileKind::regular) throw NotRegularFile("open", path);
    return read_bounded(max_bytes, found.size, [&](char* into, std::size_t room) {
      DWORD count = 0;
      const auto asked = static_cast<DWORD>(std::min<std::size_t>(room, 1 << 30));
      if (!ReadFile(file.get(), into, asked, &count, nullptr)) fail("read", path);
      return static_cast<std::size_t>(count);
    }, follower);
  }

  // The lock is the target's lock file, never a handle on the target, so a
  // handle opened and closed for the read leaves it held.
  ReadBuffer read_locked(const FileLock& lock, const std::filesystem::path& path,
                         std::size_t max_bytes, ReadFollower* follower) const override {
    if (!lock.held()) throw std::logic_error("a read through a lock that is not held");
    return read_file(path, max_bytes, follower);
  }

  // New directories take the access rules of their parent: below the user's
  // profile, the user's alone.
  void create_directories(const std::filesystem::path& dir) const override {
    if (has_component_too_long(dir)) fail("create_directories", dir, ERROR_FILENAME_EXCED_RANGE);
    std::filesystem::path prefix = dir.root_path();
    for (const auto& component : dir.relative_path()) {
      prefix /= component;
      if (component.empty() || CreateDirectoryW(prefix.c_str(), nullptr)) continue;
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(prefix.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      if (error == ERROR_ALREADY_EXISTS) throw FileError("create_directories", ENOTDIR, dir);
      fail("create_directories", dir, error);
    }
  }

  TemporaryFile create_temporary(const std::filesystem::path& target) const override {
    const std::filesystem::path prefix = marked_sibling(target, temporary_marker);
    for (int attempt = 1;; ++attempt) {
      std::filesystem::path temporary = prefix;
      temporary += random_suffix();
      // Others may read it (a reader of the target just after the rename) and
      // rename or delete it, never write it: that tells a clean-up it is in use.
      Handle file = open(temporary, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL);
      if (file) return TemporaryFile{adopt(std::move(file), "create_temporary", temporary), temporary};
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS || attempt == most_temporary_names_tried) {
        fail("create_temporary", temporary, error);
      }
    }
  }

  void write_all(const UniqueFd& fd, std::string_view bytes) const override {
    while (!bytes.empty()) {
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
      DWORD written = 0;
      if (!WriteFile(handle_of(fd), bytes.data(), chunk, &written, nullptr)) fail("write", {});
      bytes.remove_prefix(written);
    }
  }

  void sync(const UniqueFd& fd) const override {
    if (!FlushFileBuffers(handle_of(fd))) fail("fsync", {});
  }

  // MoveFileExW fails while another process holds the target open without
  // sharing deletion; such a hold is mostly brief, so the rename is retried
  // for half a second at most (rename_patience), then fails: EBUSY or EACCES, the old
  // file in place. Write-through returns only once the rename is on disk.
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    DWORD waited = 0;
    for (DWORD pause = 1;; pause = std::min(2 * pause, longest_rename_pause)) {
      if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return;
      }
      const DWORD error = GetLastError();
      if (!held_open_by_another(error) || waited >= rename_patience) fail("rename", to, error);
      Sleep(pause);
      waited += pause;
    }
  }

  // The write-through rename already reached the disk; Windows has no
  // directory flush of its own.
  void sync_directory(const std::filesystem::path&) const override {}

  void remove(const std::filesystem::path& path) const noexcept override {
    DeleteFileW(path.c_str());
  }

  // The profile's access rules already keep the user's local data directory
  // to the user, and everything made below it inherits them.
  void restrict_directory(const std::filesystem::path&) const noexcept override {}

  std::filesystem::path resolve_links(const std::filesystem::path& path) const override {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return path;
    }
    // Opening follows every link; the handle knows the file it reached.
    const Handle file = open(path, FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS);
    if (!file) return path;  // a dangling link: the rename replaces the link itself
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD size = GetFinalPathNameByHandleW(file.get(), final_path.data(),
                                                   static_cast<DWORD>(final_path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (size == 0) return path;
      const bool fitted = size < final_path.size();
      final_path.resize(size);
      if (fitted) return without_verbatim_prefix(std::move(final_path));
    }
  }

  // Windows refuses to rename a file over one that is held open, so the lock
  // of a target is never a handle on the target: it is its lock file, named
  // after the target's name as the directory keeps it (so that a short name
  // and any case of the name share one lock). Temporary and lock files are
  // locked themselves.
  LockAttempt try_lock(const std::filesystem::path& path, CreateLockFile create) const override {
    const std::wstring name = path.filename().native();
    if (contains(name, temporary_marker)) return lock_temporary(path);
    if (contains(name, lock_file_marker)) return lock_lock_file(path, create);

    const FileStatus found = status(path);
    if (found.kind == FileKind::directory) throw FileError("lock", EISDIR, path);
    if (found.kind == FileKind::other) throw NotRegularFile("lock", path);
    if (found.kind == FileKind::missing && create == CreateLockFile::no) {
      return {LockOutcome::missing, {}};
    }
    const std::wstring kept_name = entry_name(path);
    const std::filesystem::path file = kept_name.empty() ? path : path.parent_path() / kept_name;
    LockAttempt attempt = lock_lock_file(marked_sibling(file, lock_file_marker), CreateLockFile::yes);
    if (attempt.outcome == LockOutcome::locked && create == CreateLockFile::no &&
        status(path).kind != FileKind::regular) {
      return {LockOutcome::replaced, {}};  // gone or replaced by something else meanwhile
    }
    return attempt;
  }

  std::vector<std::filesystem::path> temporaries_of(
      const std::filesystem::path& target) const noexcept override {
    std::vector<std::filesystem::path> found;
    try {
      const std::filesystem::path prefix = marked_sibling(target, temporary_marker);
      const std::wstring prefix_name = prefix.filename().native();
      std::filesystem::path pattern = prefix;
      pattern += L"*";
      WIN32_FIND_DATAW entry;
      const FileSearch search(FindFirstFileW(pattern.c_str(), &entry));
      if (search.handle == INVALID_HANDLE_VALUE) return found;
      do {
        const std::wstring_view name(entry.cFileName);
        // The pattern also matches short names; only the long one counts.
        if (name.size() == prefix_name.size() + temporary_suffix_size &&
            starts_with_ignoring_case(name, prefix_name)) {
          found.push_back(prefix.parent_path() / std::wstring(name));
        }
      } while (FindNextFileW(search.handle, &entry));
    } catch (...) {
      // Out of memory while listing: fewer temporaries are removed this time.
    }
    return found;
  }
};

}  // namespace

const std::error_category& win32_file_errors() noexcept {
  static const Win32FileErrors category;
  return category;
}

const FileSystem& windows_file_system() {
  static const WindowsFileSystem files;
  return files;
}

std::filesystem::path path_from_ansi(std::string_view narrow) {
  if (narrow.empty()) return {};
  if (narrow.size() > INT_MAX) throw std::length_error("path too long");
  const int length = static_cast<int>(narrow.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, narrow.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, narrow.data(), length, wide.data(), size);
  return wide;
}

}  // namespace vault_storage
#endif
