#pragma once
// Opening a sealed file for reading, shared by its readers.

#include <filesystem>

#include "storage/unique_fd.hpp"

namespace vault_storage {

// A read-only descriptor, or an empty one with errno set. Never blocks.
UniqueFd open_for_reading(const std::filesystem::path& path);

}  // namespace vault_storage
