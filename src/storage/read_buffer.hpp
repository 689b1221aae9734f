#pragma once
// The bytes of a file read whole: a buffer whose size is set without filling
// it first, since a read overwrites every byte it keeps. A string would write
// zeros over all of a large file's memory once before the read writes it
// again. Holds no secret of its own; where one is opened in it, the holder
// wipes it (OpenedFileBytes).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vault_storage {

class ReadBuffer {
 public:
  ReadBuffer() noexcept = default;
  // A copy of bytes.
  explicit ReadBuffer(std::string_view bytes) {
    resize_unfilled(bytes.size());
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  ReadBuffer(ReadBuffer&& other) noexcept
      : data_(std::move(other.data_)), size_(other.size_), capacity_(other.capacity_) {
    other.size_ = other.capacity_ = 0;
  }
  ReadBuffer& operator=(ReadBuffer&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.size_ = other.capacity_ = 0;
    return *this;
  }

  char* data() noexcept { return data_.get(); }
  const char* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  std::string_view view() const noexcept { return {data_.get(), size_}; }

  // Room for at least capacity bytes; the bytes kept stay.
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    // As a string refuses it: no object may be that large.
    if (capacity > static_cast<std::size_t>(PTRDIFF_MAX)) throw std::length_error("ReadBuffer::reserve");
    // Default-initialised: the new memory is not written.
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  // size bytes: the first of them as they were, any beyond the old size
  // unwritten, for the caller to write.
  void resize_unfilled(std::size_t size) {
    reserve(size);
    size_ = size;
  }

  // Zeroes up to count bytes of the room behind the bytes, where a parser
  // that reads ahead reads, so that nothing there is left as it came from
  // the allocator.
  void zero_behind(std::size_t count) noexcept {
    const std::size_t spare = std::min(capacity_ - size_, count);
    if (spare != 0) std::memset(data_.get() + size_, 0, spare);
  }

  friend bool operator==(const ReadBuffer& bytes, std::string_view other) noexcept {
    return bytes.view() == other;
  }
  friend bool operator!=(const ReadBuffer& bytes, std::string_view other) noexcept {
    return bytes.view() != other;
  }
  friend std::ostream& operator<<(std::ostream& out, const ReadBuffer& bytes) {
    return out << bytes.view();
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vault_storage
