/*
 * Turns a name into a file path by appending it to a per-user base string that ends without a
 * separator. That base comes from the environment or the password database on POSIX, and from the
 * logon name on Windows. path_of refuses a bad name by throwing before it builds any path, then
 * joins the two and unifies the separators.
 */
#include "calls/storage_location.hpp"

#ifdef _WIN32
#include <windows.h>

#include <optional>

#include "calls/windows_name_rule.hpp"
#include "storage/windows_file_system.hpp"
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace vault_calls {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// ".." right after a separator, and followed by a separator or the end.
bool climbs_out(std::string_view name) {
  // Writing the bound as i + 2 keeps names shorter than three characters from wrapping the
  // unsigned size. In "/a/../b" the match is at i = 2 and after = 5 is a separator, so it is
  // refused; "/..a" passes. A leading ".." is not matched, as it only extends the base's last
  // component.
  for (std::size_t i = 0; i + 2 < name.size(); ++i) {
    if (!is_separator(name[i]) || name.compare(i + 1, 2, "..") != 0) continue;
    std::size_t after = i + 3;
    if (after == name.size() || is_separator(name[after])) return true;
  }
  return false;
}

void check_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) throw InvalidName("name holds a NUL byte");
  if (climbs_out(name)) throw InvalidName("name leaves the storage directory");
}

#ifdef _WIN32
// The system's ANSI code page, converted as its narrow file functions convert.
NarrowCodePage ansi_code_page() {
  return {
      [](std::string_view narrow) {
        const std::wstring wide = vault_storage::path_from_ansi(narrow).native();
        return std::u16string(wide.begin(), wide.end());
      },
      [](std::u16string_view text) -> std::optional<std::string> {
        // WideCharToMultiByte fails on a length of 0, which would look like text that cannot be
        // converted.
        if (text.empty()) return std::string();
        const std::wstring wide(text.begin(), text.end());
        // UTF-8 takes neither flag: every character has bytes there.
        const bool utf8 = GetACP() == CP_UTF8;
        // Without this flag a character missing from the code page could silently become a similar
        // one, leaving used_default unset.
        const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
        BOOL used_default = FALSE;
        BOOL* defaulted = utf8 ? nullptr : &used_default;
        const int length = static_cast<int>(wide.size());
        const int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, defaulted);
        if (size <= 0) return std::nullopt;
        std::string narrow(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_ACP, flags, wide.data(), length, narrow.data(), size, nullptr, defaulted);
        if (used_default) return std::nullopt;
        return narrow;
      }};
}
#else
std::string home_from_password_database() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to suggest, hence the fallback size.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry yields 0 with found left null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return {};
  }
  // pw_dir points into buffer, so it is copied into the returned string before buffer is freed.
  return found->pw_dir;
}
#endif

}  // namespace

#ifdef _WIN32
std::string user_data_root(const EnvironmentLookup&) {
  // The logon name in the ANSI code page, into a buffer of 257 bytes.
  char user[257] = {};
  DWORD size = sizeof(user);
  if (!GetUserNameA(user, &size)) user[0] = '\0';
  return std::string("C:\\Users\\") + user + "\\AppData\\Local";
}
#else
std::string user_data_root(const EnvironmentLookup& getenv) {
#ifdef __APPLE__
  const char* home = getenv("HOME");
  std::string base = home && *home ? home : home_from_password_database();
  return base + "/Library/Application Support";
#else
  // A relative value is ignored, since it would make the location depend on the working directory.
  if (const char* data_home = getenv("XDG_DATA_HOME"); data_home && data_home[0] == '/') {
    return data_home;
  }
  if (const char* home = getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
  return home_from_password_database() + "/.local/share";
#endif
}
#endif

StorageLocation StorageLocation::for_current_user() {
#ifdef _WIN32
  return StorageLocation(user_data_root() + "\\" + std::string(product_directory));
#else
  return StorageLocation(user_data_root() + "/" + std::string(product_directory));
#endif
}

std::filesystem::path StorageLocation::path_of(std::string_view name) const {
  check_name(name);
#ifdef _WIN32
  if (const std::string_view fault = windows_name_fault(name); !fault.empty()) {
    throw InvalidName(std::string(fault));
  }
  if (const std::string_view fault = code_page_fault(name, ansi_code_page()); !fault.empty()) {
    throw InvalidName(std::string(fault));
  }
  return vault_storage::path_from_ansi(base_ + std::string(name)).make_preferred();
#else
  std::string path = base_;
  path.append(name);
  // Starts after the base, so a backslash in the base itself stays as it is.
  for (std::size_t i = base_.size(); i < path.size(); ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
  return path;
#endif
}

}  // namespace vault_calls
