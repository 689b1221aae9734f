#pragma once
// From a name to the path of its file under the per-user storage directory.
//
// The path is the storage base (the platform's per-user local data directory
// followed by "/zuvuroridur", no separator after it) followed directly by the
// name's bytes. So "/personal" names a file inside the product directory and
// "personal" a file named "zuvuroridurpersonal" beside it.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vault_calls {

inline constexpr std::string_view product_directory = "zuvuroridur";

// A name that could leave the storage directory, that holds a NUL byte, or
// that Windows would read as another file.
class InvalidName : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Reads an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The per-user local data directory. On Linux: $XDG_DATA_HOME when it is set,
// non-empty and absolute, otherwise $HOME/.local/share, otherwise the home
// directory of the process's user from the password database.
std::string user_data_root(const EnvironmentLookup& getenv = std::getenv);

class StorageLocation {
 public:
  // The storage base for the current user, built anew on every call.
  static StorageLocation for_current_user();

  explicit StorageLocation(std::string storage_base) : base_(std::move(storage_base)) {}

  const std::string& base() const noexcept { return base_; }

  // The storage base followed by the name. Both "\" and "/" separate; on
  // POSIX "\" is written as "/", on Windows "/" as "\". Throws InvalidName
  // for a NUL byte or for ".." after a separator and followed by a separator
  // or the end. On Windows the path is read in the ANSI code page, as the
  // narrow file functions read it, and names that Windows would turn into
  // another file are refused too (windows_name_rule.hpp).
  std::filesystem::path path_of(std::string_view name) const;

 private:
  std::string base_;
};

}  // namespace vault_calls
