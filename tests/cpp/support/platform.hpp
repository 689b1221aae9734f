#pragma once
// Tests that cannot hold on Windows skip themselves there by name, with the
// reason: SKIP_ON_WINDOWS("file modes do not exist"). The Windows build is
// tested under Wine, so a reason may also be one that Wine cannot show.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

namespace test_support {

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

// Makes a FIFO at path; false where there are none (a test that needs one
// skips on Windows first).
inline bool make_fifo(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

}  // namespace test_support

#define SKIP_ON_WINDOWS(reason)                                           \
  do {                                                                    \
    if (test_support::on_windows) GTEST_SKIP() << "on Windows: " reason; \
  } while (false)
