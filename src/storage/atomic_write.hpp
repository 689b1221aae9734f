#pragma once
// The crash-safe writer for a caller that holds no lock yet: a file is only
// ever replaced whole, through the save sequence of locked_file.hpp.

#include <filesystem>
#include <string_view>

#include "storage/file_system.hpp"

namespace vault_storage {

// Writes bytes as the whole new content of target (of its final target when
// target is a symbolic link, which stays): the lock taken within the
// deadline, parents created, stale temporary files removed, a temporary file
// beside it written, flushed and renamed over it, the directory synced. On a
// failure before the rename the temporary file is removed, the previous file
// is left as it was, and the FileError is thrown; a failure of the directory
// sync after it is thrown too.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           const FileSystem& files);

}  // namespace vault_storage
