// The free functions that write and read the sealed file format.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "storage/sealed_file.hpp"
#include "storage/open_for_reading.hpp"

namespace vault_storage {

namespace {

constexpr std::size_t read_chunk_size = 2048;

}  // namespace

void write_with_magic(const std::filesystem::path& path, std::string_view content,
                      const FileSystem& files) {
  std::string bytes;
  bytes.reserve(file_magic.size() + content.size());
  bytes += file_magic;
  bytes += content;
  write_file_atomically(path, bytes, files);
}

void write_sealed_file(const std::filesystem::path& path, const SealedData& sealed,
                       std::string_view salt, const FileSystem& files) {
  std::string content(salt);
  content += join_sealed_body(sealed);
  write_with_magic(path, content, files);
}

UniqueFd open_for_reading(const std::filesystem::path& path) {
  // O_NONBLOCK changes nothing for regular files; for a FIFO it makes open and
  // read fail at once instead of waiting for a writer that may never come.
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

std::string read_from_offset(const std::filesystem::path& path, std::size_t offset) {
  const UniqueFd fd = open_for_reading(path);
  if (!fd) throw FileError("open", errno, path);
  if (::lseek(fd.get(), static_cast<off_t>(file_magic.size() + offset), SEEK_SET) < 0) {
    throw FileError("seek", errno, path);
  }
  std::string bytes;
  char chunk[read_chunk_size];
  for (;;) {
    const ssize_t count = ::read(fd.get(), chunk, sizeof chunk);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw FileError("read", errno, path);
    }
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
  return bytes;
}

}  // namespace vault_storage
