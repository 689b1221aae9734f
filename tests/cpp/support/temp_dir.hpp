#pragma once
// A fresh directory under the system's temporary directory, removed with its
// contents at the end of the scope.

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace test_support {

// A new directory in parent, named prefix and random characters, that this
// call made and no one else.
inline std::filesystem::path make_fresh_directory(const std::filesystem::path& parent,
                                                  const std::string& prefix) {
#ifdef _WIN32
  // No mkdtemp: a random name, made only if no directory has it yet.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = parent / (prefix + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("no fresh directory in " + parent.string());
#else
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + parent.string());
  return pattern;
#endif
}

class TempDir {
 public:
  TempDir() : path_(make_fresh_directory(std::filesystem::temp_directory_path(), "bridge-test-")) {}
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
