#pragma once
// A text written on one thread and read on another while it is written: the
// writer appends (as the document writer writes, append and push_back) into
// one buffer of wiped memory and hands on what it has written a piece at a
// time; the reader takes each piece where it lies. The buffer moves (grows)
// only while no piece is being read, so that a reader never reads memory
// that has gone. Once closed, the whole text stays for the writer's own use.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "storage/secret.hpp"

namespace vault_storage {

class TextPipe {
 public:
  // Large enough that handing on costs nothing per byte, small enough that
  // the reader follows close behind.
  static constexpr std::size_t default_piece_size = 256 * 1024;

  // Thrown to the writer, at its next piece, once the reader has stopped.
  class ReaderStopped : public std::runtime_error {
   public:
    ReaderStopped() : std::runtime_error("the text's reader stopped") {}
  };
  // Thrown to the reader once the writer has given the text up.
  class WriterStopped : public std::runtime_error {
   public:
    WriterStopped() : std::runtime_error("the text's writer stopped") {}
  };

  // Room is made for room bytes at once, so that a text that fits never moves.
  explicit TextPipe(std::size_t room, std::size_t piece_size = default_piece_size);
  TextPipe(const TextPipe&) = delete;
  TextPipe& operator=(const TextPipe&) = delete;

  // ---- the writer's side
  void append(const char* bytes, std::size_t size) {
    if (size > limit_ - text_.size()) {
      append_beyond_limit(bytes, size);
      return;
    }
    text_.append(bytes, size);
  }
  void push_back(char byte) {
    if (text_.size() == limit_) {
      append_beyond_limit(&byte, 1);
      return;
    }
    text_.push_back(byte);
  }
  // Hands on the rest: the text is whole.
  void close();
  // The writer gives the text up; the reader gets WriterStopped.
  void abandon() noexcept;

  // ---- the reader's side
  // Calls read for every piece in order, each as soon as it is handed on,
  // and returns once the last of a closed text is read. Throws WriterStopped
  // for an abandoned text, and whatever read throws.
  void read_all(const std::function<void(std::string_view)>& read);
  // The reader gives up; the writer gets ReaderStopped at its next piece.
  void stop_reading() noexcept;

  // The text written so far; the whole text once closed. The writer's alone
  // until it closes, and never changed after.
  const SecretString& text() const noexcept { return text_; }

 private:
  // Marks a piece as being read while the reader reads it without the
  // mutex, which it holds again when the piece is done.
  class ReadingPiece {
   public:
    ReadingPiece(TextPipe& pipe, std::unique_lock<std::mutex>& lock);
    ReadingPiece(const ReadingPiece&) = delete;
    ReadingPiece& operator=(const ReadingPiece&) = delete;
    ~ReadingPiece();

   private:
    TextPipe& pipe_;
    std::unique_lock<std::mutex>& lock_;
  };

  void append_beyond_limit(const char* bytes, std::size_t size);
  void make_room(std::size_t size);
  void hand_on();

  const std::size_t piece_size_;
  SecretString text_;
  // The writer's own: the next stop (the end of the room made, or of the
  // next piece) and how much it has handed on.
  std::size_t limit_ = 0;
  std::size_t written_handed_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_: where the handed-on text lies and how much of it.
  const char* handed_data_ = nullptr;
  std::size_t handed_ = 0;
  bool reading_ = false;  // a piece is being read: the buffer may not move
  bool closed_ = false;
  bool abandoned_ = false;
  bool reader_stopped_ = false;
};

}  // namespace vault_storage
