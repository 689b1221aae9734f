/*
 * Collects text in one reused buffer, encrypts it there once more text meets a full buffer, and
 * passes the ciphertext on before refilling.
 */
#include "storage/sealing_writer.hpp"

#include <algorithm>
#include <utility>

namespace vault_storage {

namespace {

std::size_t whole_blocks(std::size_t size) {
  constexpr std::size_t block = StreamSealer::stream_block;
  // 100 becomes 128, and 0 becomes 64, since an empty buffer could never take a byte.
  return std::max(block, (size + block - 1) / block * block);
}

}  // namespace

SealingWriter::SealingWriter(const DerivedKey& key, Sink sink, std::size_t chunk_size)
    : sealer_(key), sink_(std::move(sink)), chunk_(whole_blocks(chunk_size), '\0') {
  sink_(sealer_.nonce());
}

void SealingWriter::append_across_chunks(const char* text, std::size_t size) {
  while (size > 0) {
    if (used_ == chunk_.size()) seal_chunk();
    const std::size_t taken = std::min(size, chunk_.size() - used_);
    std::memcpy(chunk_.data() + used_, text, taken);
    used_ += taken;
    text += taken;
    size -= taken;
  }
}

void SealingWriter::seal_chunk() {
  sealer_.seal_in_place(chunk_.data(), used_);
  // The view points into the reused buffer, so the sink must consume it before returning.
  sink_(std::string_view(chunk_.data(), used_));
  used_ = 0;
}

void SealingWriter::finish() {
  // Only this last piece may be empty or end off a 64-byte block.
  seal_chunk();
  const auto tag = sealer_.finish();
  sink_(std::string_view(reinterpret_cast<const char*>(tag.data()), tag.size()));
}

}  // namespace vault_storage
