/*
 * Seals a text on two threads over a ring of three chunk buffers. The filling thread encrypts text
 * into a chunk and counts it in encrypted_; the other authenticates the chunks in the same order,
 * passes them to the sink and counts them in authenticated_. A chunk belongs to the second thread
 * between those two counts and to the filling thread otherwise, so its bytes are touched without
 * the mutex. A failure on either side sets stopped_, which wakes the other and ends its work.
 */
#include "storage/sealing_pipeline.hpp"

#include <cstring>
#include <stdexcept>

#include "storage/side_by_side.hpp"

namespace vault_storage {

namespace {

// Enough for the encryption to run a chunk ahead of the authentication
// while a third is handed on.
constexpr std::size_t chunks_held = 3;

// Rounds up, to one block at least: with blocks of b bytes, 0 gives b and b + 1 gives 2b. Chunks
// of whole blocks keep a short block from falling in the middle of the text.
std::size_t whole_blocks(std::size_t size) {
  constexpr std::size_t block = StreamSealer::stream_block;
  return std::max(block, (size + block - 1) / block * block);
}

// Thrown to the encryption once the other thread has stopped; never goes up
// (that thread's own failure does).
class PipelineStopped : public std::runtime_error {
 public:
  PipelineStopped() : std::runtime_error("the seal's second thread stopped") {}
};

}  // namespace

SealingPipeline::SealingPipeline(const DerivedKey& key, const Sink& sink, std::size_t chunk_size)
    : sealer_(key), sink_(sink), chunk_size_(whole_blocks(chunk_size)) {
  chunks_.reserve(chunks_held);
  for (std::size_t index = 0; index < chunks_held; ++index) {
    chunks_.push_back(Chunk{SecretString(chunk_size_, '\0'), 0});
  }
  filling_ = chunks_.front().bytes.data();
}

void SealingPipeline::seal(const DerivedKey& key, const Sink& sink,
                           const std::function<void(SealingPipeline&)>& fill, std::size_t chunk_size) {
  SealingPipeline pipeline(key, sink, chunk_size);
  side_by_side_or_alone(
      [&] { pipeline.authenticate_all(); },
      [&] {
        try {
          fill(pipeline);
          pipeline.hand_on_last();
        } catch (...) {
          // Wakes the other thread if it waits for a chunk that will never come; it then returns
          // without a tag.
          pipeline.stop();
          throw;
        }
      },
      [&] {
        // Set before fill runs: with no thread to advance authenticated_, hand_on_chunk would wait
        // for ever at the third chunk.
        pipeline.alone_ = true;
        sink(pipeline.sealer_.nonce());
        fill(pipeline);
        pipeline.hand_on_last();
      });
}

void SealingPipeline::fill_chunk(const char* text, std::size_t size) {
  constexpr std::size_t block = StreamSealer::stream_block;
  if (used_ > encrypted_to_) {
    // A block begun by the last text is completed first.
    const std::size_t taken = std::min(size, encrypted_to_ + block - used_);
    std::memcpy(filling_ + used_, text, taken);
    used_ += taken;
    text += taken;
    size -= taken;
    // The text ended inside the block, which stays plaintext until more text completes it or
    // hand_on_last encrypts it short.
    if (used_ - encrypted_to_ < block) return;
    sealer_.encrypt_in_place(filling_ + encrypted_to_, block);
    encrypted_to_ = used_;
  }
  const std::size_t whole = size / block * block;
  sealer_.encrypt_into(filling_ + used_, text, whole);
  used_ += whole;
  encrypted_to_ = used_;
  std::memcpy(filling_ + used_, text + whole, size - whole);
  used_ += size - whole;
}

void SealingPipeline::hand_on_chunk() {
  Chunk& chunk = chunks_[encrypted_ % chunks_held];
  chunk.used = used_;
  // append comes here only with a full chunk, which is whole blocks, so the length left to encrypt
  // is 0.
  sealer_.encrypt_in_place(chunk.bytes.data() + encrypted_to_, used_ - encrypted_to_);
  used_ = 0;
  encrypted_to_ = 0;
  if (alone_) {
    authenticate_and_hand_on(chunk);
    return;
  }
  std::unique_lock lock(mutex_);
  if (stopped_) throw PipelineStopped();
  ++encrypted_;
  changed_.notify_all();
  // The next chunk is filled once its last bytes are handed on.
  changed_.wait(lock, [&] { return encrypted_ - authenticated_ < chunks_held || stopped_; });
  if (stopped_) throw PipelineStopped();
  // With 3 chunks encrypted and none handed on, the wait above holds; once authenticated_ is 1,
  // slot 3 % 3 = 0 is free to be overwritten.
  filling_ = chunks_[encrypted_ % chunks_held].bytes.data();
}

void SealingPipeline::hand_on_last() {
  Chunk& chunk = chunks_[encrypted_ % chunks_held];
  chunk.used = used_;
  sealer_.encrypt_in_place(chunk.bytes.data() + encrypted_to_, used_ - encrypted_to_);
  used_ = 0;
  encrypted_to_ = 0;
  if (alone_) {
    authenticate_and_hand_on(chunk);
    hand_on_tag();
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    if (stopped_) throw PipelineStopped();
    ++encrypted_;
    // Set under the same lock as the count: a reader that saw the last count without the flag
    // would wait for another chunk.
    last_encrypted_ = true;
  }
  changed_.notify_all();
}

void SealingPipeline::authenticate_and_hand_on(const Chunk& chunk) {
  sealer_.authenticate(chunk.bytes.data(), chunk.used);
  sink_(std::string_view(chunk.bytes.data(), chunk.used));
}

void SealingPipeline::hand_on_tag() {
  const auto tag = sealer_.finish();
  sink_(std::string_view(reinterpret_cast<const char*>(tag.data()), tag.size()));
}

void SealingPipeline::authenticate_all() {
  try {
    sink_(sealer_.nonce());
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return authenticated_ < encrypted_ || stopped_; });
      if (stopped_) return;  // the encryption's failure goes up
      const Chunk& chunk = chunks_[authenticated_ % chunks_held];
      // The filling thread can go on meanwhile; it does not reuse this chunk until authenticated_
      // counts it below.
      lock.unlock();
      authenticate_and_hand_on(chunk);
      lock.lock();
      ++authenticated_;
      const bool all = last_encrypted_ && authenticated_ == encrypted_;
      lock.unlock();
      changed_.notify_all();
      if (all) {
        hand_on_tag();
        return;
      }
    }
  } catch (...) {
    stop();
    throw;
  }
}

void SealingPipeline::stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace vault_storage
