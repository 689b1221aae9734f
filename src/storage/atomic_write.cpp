/*
 * Saves a file by chaining lock and replace in one expression.
 */
#include "storage/atomic_write.hpp"

#include "storage/locked_file.hpp"

namespace vault_storage {

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           const FileSystem& files) {
  // The locked temporary lives until the semicolon, so replace runs under its lock.
  LockedFile::lock(SaveRules{&files, {}, {}}, target).replace(bytes);
}

}  // namespace vault_storage
