#pragma once
// File-system failures: a system error that names the operation that failed.

#include <filesystem>
#include <string>
#include <system_error>

namespace vault_storage {

class FileError : public std::system_error {
 public:
  // what() reads "<operation> '<path>': <system message>"; for a Win32 error
  // "<operation> '<path>' (Win32 error <number>): <system message>".
  FileError(std::string operation, int errno_value, const std::filesystem::path& path);
  // The same for a code of any category, such as a Win32 error on Windows.
  FileError(std::string operation, std::error_code code, const std::filesystem::path& path);

  const std::string& operation() const noexcept { return operation_; }

 private:
  std::string operation_;
};

// A path that leads to a device, a FIFO, a socket or anything else that is
// neither a regular file nor a directory, where only a regular file may be
// read or replaced. what() reads "<operation> '<path>': not a regular file".
class NotRegularFile : public FileError {
 public:
  NotRegularFile(std::string operation, const std::filesystem::path& path);

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace vault_storage
