#pragma once
// A sealed body made on two threads: the text is handed in, in the order of
// the document, on the thread that runs the pipeline, which encrypts it a
// chunk at a time; a second thread authenticates each encrypted chunk and
// hands it on, in order, behind the nonce and before the tag. The bytes are
// those SealingWriter makes of the same text, so that neither half of the
// seal trails the text by more than a chunk or two. A few chunks are held,
// in buffers wiped when dropped.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "storage/key_derivation.hpp"
#include "storage/sealing.hpp"
#include "storage/secret.hpp"

namespace vault_storage {

class SealingPipeline {
 public:
  using Sink = std::function<void(std::string_view)>;
  static constexpr std::size_t default_chunk_size = 256 * 1024;

  // Calls fill on this thread to hand the whole text in, and sink on
  // another with the sealed body piece by piece (nonce, ciphertext, tag)
  // while fill runs; returns once the tag is handed on. A failure of sink
  // stops fill at its next chunk and goes up; one of fill's goes up once
  // the other thread has stopped, with no tag handed on. Where no second
  // thread is to be had, both run here. chunk_size is rounded up to the
  // cipher's block.
  static void seal(const DerivedKey& key, const Sink& sink,
                   const std::function<void(SealingPipeline&)>& fill,
                   std::size_t chunk_size = default_chunk_size);

  void append(const char* text, std::size_t size) {
    while (size > 0) {
      if (used_ == chunk_size_) hand_on_chunk();
      const std::size_t taken = std::min(size, chunk_size_ - used_);
      fill_chunk(text, taken);
      text += taken;
      size -= taken;
    }
  }

 private:
  struct Chunk {
    SecretString bytes;
    std::size_t used = 0;
  };

  SealingPipeline(const DerivedKey& key, const Sink& sink, std::size_t chunk_size);

  // Copies text into the chunk encrypted, in whole blocks as it comes.
  void fill_chunk(const char* text, std::size_t size);
  void hand_on_chunk();
  void hand_on_last();
  void authenticate_and_hand_on(const Chunk& chunk);
  void hand_on_tag();
  // The second thread's work: every chunk as it is handed on, then the tag.
  void authenticate_all();
  void stop() noexcept;

  StreamSealer sealer_;
  const Sink& sink_;
  bool alone_ = false;  // no second thread: each chunk is handed on here
  const std::size_t chunk_size_;
  std::vector<Chunk> chunks_;
  // The chunk being filled: its first encrypted_to_ bytes are ciphertext,
  // the rest of the used_ bytes (less than a block) plaintext.
  char* filling_ = nullptr;
  std::size_t used_ = 0;
  std::size_t encrypted_to_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_: chunks encrypted and handed over, chunks handed on.
  std::size_t encrypted_ = 0;
  std::size_t authenticated_ = 0;
  bool last_encrypted_ = false;
  bool stopped_ = false;
};

}  // namespace vault_storage
