/*
 * Passes a growing text from a writer to a reader through one buffer. The writer appends without
 * the mutex up to limit_, and beyond it publishes the new length in handed_; read_all takes what
 * lies between its own offset and that length. Only growth moves the buffer, and it waits until
 * reading_ is false.
 */
#include "storage/text_pipe.hpp"

#include <algorithm>

#include "storage/huge_pages.hpp"

namespace vault_storage {

TextPipe::TextPipe(std::size_t room, std::size_t piece_size)
    : piece_size_(std::max<std::size_t>(piece_size, 1)) {
  text_.reserve(room);
  prefer_huge_pages(text_.data(), text_.capacity());
  handed_data_ = text_.data();
  limit_ = std::min(text_.capacity(), piece_size_);
}

// With capacity 100, pieces of 40 and 30 bytes written, appending 90 takes 70, hands on all 100,
// grows to at least 200 and takes the last 20; limit_ becomes 140.
void TextPipe::append_beyond_limit(const char* bytes, std::size_t size) {
  while (size > 0) {
    if (text_.size() == text_.capacity()) make_room(size);
    const std::size_t taken = std::min(size, text_.capacity() - text_.size());
    text_.append(bytes, taken);
    bytes += taken;
    size -= taken;
    if (text_.size() - written_handed_ >= piece_size_) hand_on();
  }
  limit_ = std::min(text_.capacity(), written_handed_ + piece_size_);
}

void TextPipe::make_room(std::size_t size) {
  std::unique_lock lock(mutex_);
  // The reader reads where the text lies; it moves only between pieces.
  changed_.wait(lock, [&] { return !reading_ || reader_stopped_; });
  if (reader_stopped_) throw ReaderStopped();
  // The wiping allocator wipes the block the text leaves.
  text_.reserve(std::max(text_.size() + size, 2 * text_.capacity()));
  prefer_huge_pages(text_.data(), text_.capacity());
  handed_data_ = text_.data();
}

void TextPipe::hand_on() {
  {
    const std::lock_guard lock(mutex_);
    if (reader_stopped_) throw ReaderStopped();
    handed_ = text_.size();
  }
  // The writer's own copy of handed_, so that limit_ is worked out without the mutex.
  written_handed_ = text_.size();
  changed_.notify_all();
}

void TextPipe::close() {
  {
    const std::lock_guard lock(mutex_);
    if (reader_stopped_) throw ReaderStopped();
    handed_ = text_.size();
    // Set together with handed_, so the reader cannot take the text for finished while the rest is
    // still to come.
    closed_ = true;
  }
  written_handed_ = text_.size();
  changed_.notify_all();
}

void TextPipe::abandon() noexcept {
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
}

// read_all does not call this when read throws; its caller must, or the writer keeps writing for
// nobody.
void TextPipe::stop_reading() noexcept {
  {
    const std::lock_guard lock(mutex_);
    reader_stopped_ = true;
  }
  changed_.notify_all();
}

void TextPipe::read_all(const std::function<void(std::string_view)>& read) {
  std::size_t read_up_to = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return handed_ > read_up_to || closed_ || abandoned_; });
    if (abandoned_) throw WriterStopped();
    if (handed_ == read_up_to) return;  // closed, and read to its end
    // Taken afresh each round, since the buffer may have moved; it covers everything handed on
    // during the last read, perhaps several pieces.
    const std::string_view piece(handed_data_ + read_up_to, handed_ - read_up_to);
    {
      // However read ends, the writer may move the text again after it.
      const ReadingPiece reading(*this, lock);
      read(piece);
    }
    read_up_to += piece.size();
  }
}

TextPipe::ReadingPiece::ReadingPiece(TextPipe& pipe, std::unique_lock<std::mutex>& lock)
    : pipe_(pipe), lock_(lock) {
  // Set before the mutex is let go, or make_room could move the buffer in between.
  pipe_.reading_ = true;
  lock_.unlock();
}

TextPipe::ReadingPiece::~ReadingPiece() {
  lock_.lock();
  pipe_.reading_ = false;
  pipe_.changed_.notify_all();
}

}  // namespace vault_storage
