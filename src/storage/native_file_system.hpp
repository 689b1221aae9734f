#pragma once
// The operating system's file system on this platform: the one place that
// chooses between the POSIX and the Windows one.

#include "storage/file_system.hpp"
#ifdef _WIN32
#include "storage/windows_file_system.hpp"
#else
#include "storage/posix_file_system.hpp"
#endif

namespace vault_storage {

inline const FileSystem& native_file_system() {
#ifdef _WIN32
  return windows_file_system();
#else
  return posix_file_system();
#endif
}

}  // namespace vault_storage
