#pragma once
// The Windows file system: the seam's primitives in wide-character Win32
// calls. Windows only; the POSIX one is posix_file_system.hpp.

#ifdef _WIN32
#include <filesystem>
#include <string_view>
#include <system_error>

#include "storage/file_system.hpp"

namespace vault_storage {

// Stateless; the one the module uses on Windows outside tests.
const FileSystem& windows_file_system();

// The category of the Win32 errors the Windows file system reports: the
// system's message, and as condition the errno value that Linux gives for
// the same failure (ENAMETOOLONG for a name too long, EACCES, EBUSY, ...;
// EIO for one with no counterpart), which scripts see as the error's code.
const std::error_category& win32_file_errors() noexcept;

// A narrow path read as Windows' narrow file functions read it: in the
// system's ANSI code page. Bytes the code page does not define become its
// default character, as there.
std::filesystem::path path_from_ansi(std::string_view narrow);

}  // namespace vault_storage
#endif
