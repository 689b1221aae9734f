#pragma once
// The operating system's file system.

#include "storage/file_system.hpp"

namespace vault_storage {

// Stateless; the one the module uses outside tests.
const FileSystem& posix_file_system();

}  // namespace vault_storage
