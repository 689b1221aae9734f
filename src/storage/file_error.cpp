#include "storage/file_error.hpp"

#include <cerrno>
#include <utility>

#ifdef _WIN32
#include "storage/windows_file_system.hpp"
#endif

namespace vault_storage {

namespace {

std::string describe(const std::string& operation, const std::filesystem::path& path) {
  return operation + " '" + path.string() + "'";
}

// The number of a Win32 error, which the system's message for it leaves out.
std::string system_number(const std::error_code& code) {
#ifdef _WIN32
  if (code.category() == std::system_category() || code.category() == win32_file_errors()) {
    return " (Win32 error " + std::to_string(code.value()) + ")";
  }
#else
  (void)code;
#endif
  return {};
}

}  // namespace

// std::system_error appends ": <system message>" to the text given here.
FileError::FileError(std::string operation, int errno_value, const std::filesystem::path& path)
    : FileError(std::move(operation), std::error_code(errno_value, std::generic_category()), path) {}

FileError::FileError(std::string operation, std::error_code code, const std::filesystem::path& path)
    : std::system_error(code, describe(operation, path) + system_number(code)),
      operation_(std::move(operation)) {}

NotRegularFile::NotRegularFile(std::string operation, const std::filesystem::path& path)
    : FileError(operation, EINVAL, path), message_(describe(operation, path) + ": not a regular file") {}

}  // namespace vault_storage
