#pragma once
// File-system failures: a system error that names the operation that failed.

#include <filesystem>
#include <string>
#include <system_error>

namespace vault_storage {

class FileError : public std::system_error {
 public:
  // what() reads "<operation> '<path>': <system message>".
  FileError(std::string operation, int errno_value, const std::filesystem::path& path);

  const std::string& operation() const noexcept { return operation_; }

 private:
  std::string operation_;
};

}  // namespace vault_storage
