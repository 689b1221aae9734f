#pragma once
// A sealed body written as a stream: text goes in the way the document writer
// writes it (append, push_back), is sealed a chunk at a time and handed on in
// the order of the sealed body (nonce, ciphertext, tag), so that neither the
// whole text nor the whole sealed body is ever in memory. Only one chunk of
// plaintext is held, in a buffer wiped when dropped.

#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>

#include "storage/key_derivation.hpp"
#include "storage/sealing.hpp"
#include "storage/secret.hpp"

namespace vault_storage {

class SealingWriter {
 public:
  // Receives the sealed body piece by piece, in order.
  using Sink = std::function<void(std::string_view)>;
  // Large enough that a piece costs nothing per byte, small enough to stay in cache.
  static constexpr std::size_t default_chunk_size = 256 * 1024;

  // Hands the fresh nonce to sink at once. chunk_size is rounded up to the
  // cipher's block.
  SealingWriter(const DerivedKey& key, Sink sink, std::size_t chunk_size = default_chunk_size);

  void append(const char* text, std::size_t size) {
    if (size <= chunk_.size() - used_) {
      std::memcpy(chunk_.data() + used_, text, size);
      used_ += size;
      return;
    }
    append_across_chunks(text, size);
  }
  void push_back(char byte) {
    if (used_ == chunk_.size()) seal_chunk();
    chunk_[used_++] = byte;
  }

  // Seals what is left and hands on the tag; nothing may be written after.
  void finish();

 private:
  void append_across_chunks(const char* text, std::size_t size);
  void seal_chunk();

  StreamSealer sealer_;
  Sink sink_;
  SecretString chunk_;
  std::size_t used_ = 0;
};

}  // namespace vault_storage
