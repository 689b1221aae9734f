#include "storage/file_system.hpp"

namespace vault_storage {

namespace {

// The descriptor steps do not know the file's name; the error names it here.
template <class Step>
void on_temporary(const TemporaryFile& temporary, Step step) {
  try {
    step();
  } catch (const FileError& failure) {
    throw FileError(failure.operation(), failure.code().value(), temporary.path);
  }
}

}  // namespace

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           const FileSystem& files) {
  const std::filesystem::path dir = target.parent_path();
  if (!dir.empty()) files.create_directories(dir);

  TemporaryFile temporary = files.create_temporary(target);
  try {
    on_temporary(temporary, [&] { files.write_all(temporary.fd, bytes); });
    on_temporary(temporary, [&] { files.sync(temporary.fd); });
    temporary.fd.reset();
    files.rename(temporary.path, target);
  } catch (...) {
    temporary.fd.reset();
    files.remove(temporary.path);
    throw;
  }
  // The new content is in place; this makes the rename itself survive a crash.
  files.sync_directory(dir.empty() ? std::filesystem::path(".") : dir);
}

}  // namespace vault_storage
