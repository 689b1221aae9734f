#include "storage/atomic_write.hpp"

namespace vault_storage {

namespace {

// The descriptor steps do not know the file's name; the error names it here.
template <class Step>
void on_temporary(const TemporaryFile& temporary, Step step) {
  try {
    step();
  } catch (const FileError& failure) {
    throw FileError(failure.operation(), failure.code(), temporary.path);
  }
}

}  // namespace

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           const FileSystem& files) {
  // A link stays a link: the file it leads to is the one replaced.
  const std::filesystem::path file = files.resolve_links(target);
  const std::filesystem::path dir = file.parent_path();
  if (!dir.empty()) files.create_directories(dir);
  files.remove_stale_temporaries(file);

  TemporaryFile temporary = files.create_temporary(file);
  try {
    on_temporary(temporary, [&] { files.write_all(temporary.fd, bytes); });
    on_temporary(temporary, [&] { files.sync(temporary.fd); });
    // Renamed while still open, so that its lock marks it as in use until here.
    files.rename(temporary.path, file);
  } catch (...) {
    temporary.fd.reset();
    files.remove(temporary.path);
    throw;
  }
  temporary.fd.reset();
  // The new content is in place; this makes the rename itself survive a crash.
  files.sync_directory(dir.empty() ? std::filesystem::path(".") : dir);
}

}  // namespace vault_storage
