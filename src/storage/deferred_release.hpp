#pragma once
// Lets go of what a finished save leaves behind on a thread of its own, so
// that the call that saved answers first: the last descriptor of the file
// the save replaced, whose close frees that file (about 20 ms for a 27 MB
// file on ext4), or a large text whose wipe takes milliseconds. What is
// handed over is let go in the order it came; settle() waits until all of it
// is, and so does the destructor. Where no thread is to be had, a hand-over
// lets go at once, on the caller's thread.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vault_storage {

class DeferredRelease {
 public:
  DeferredRelease() = default;
  DeferredRelease(const DeferredRelease&) = delete;
  DeferredRelease& operator=(const DeferredRelease&) = delete;
  ~DeferredRelease();

  // Takes value over, to be destroyed on the release thread. Never throws.
  template <class T>
  void hand_over(T&& value) noexcept {
    std::unique_ptr<Held> held;
    try {
      held = std::make_unique<Holding<std::decay_t<T>>>(std::forward<T>(value));
    } catch (...) {
      return;  // value stays the caller's and goes with its scope
    }
    push(std::move(held));
  }

  // Returns once everything handed over so far has been let go. Never throws.
  void settle() noexcept;

 private:
  struct Held {
    virtual ~Held() = default;
  };
  template <class T>
  struct Holding final : Held {
    explicit Holding(T&& held) : value(std::move(held)) {}
    T value;
  };

  void push(std::unique_ptr<Held> held) noexcept;
  void let_go_in_turn() noexcept;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Held>> waiting_;
  bool releasing_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vault_storage
