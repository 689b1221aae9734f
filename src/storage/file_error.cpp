#include "storage/file_error.hpp"

#include <cerrno>
#include <utility>

namespace vault_storage {

namespace {

std::string describe(const std::string& operation, const std::filesystem::path& path) {
  return operation + " '" + path.string() + "'";
}

}  // namespace

// std::system_error appends ": <system message>" to the text given here.
FileError::FileError(std::string operation, int errno_value, const std::filesystem::path& path)
    : std::system_error(errno_value, std::generic_category(), describe(operation, path)),
      operation_(std::move(operation)) {}

NotRegularFile::NotRegularFile(std::string operation, const std::filesystem::path& path)
    : FileError(operation, EINVAL, path), message_(describe(operation, path) + ": not a regular file") {}

}  // namespace vault_storage
