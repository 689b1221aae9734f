#pragma once
// Lets go of what a finished save leaves behind, and does what the call's
// answer need not wait for, on a thread of its own, so that the call that
// saved answers first: the last descriptor of the file the save replaced,
// whose close frees that file (about 20 ms for a 27 MB file on ext4), the
// grouping of a saved document's log. What is handed over is let go (or
// run) in the order it came; settle() waits until all of it is, and so does
// the destructor. Where no thread is to be had, it is done at once, on the
// caller's thread.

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
    push_new<Holding<std::decay_t<T>>>(std::forward<T>(value));
  }

  // Runs work() on the release thread; what it throws is dropped, so work
  // is only what nothing depends on having been done. Never throws.
  template <class Work>
  void run_later(Work&& work) noexcept {
    push_new<Running<std::decay_t<Work>>>(std::forward<Work>(work));
  }

  // Returns once everything handed over so far has been let go. Never throws.
  void settle() noexcept;

 private:
  // One thing handed over: done by run(), let go with the Held.
  struct Held {
    virtual ~Held() = default;
    virtual void run() noexcept {}
  };
  template <class T>
  struct Holding final : Held {
    explicit Holding(T&& held) : value(std::move(held)) {}
    T value;
  };
  template <class Work>
  struct Running final : Held {
    explicit Running(Work&& given) : work(std::move(given)) {}
    void run() noexcept override {
      try {
        work();
      } catch (...) {
      }
    }
    Work work;
  };

  template <class Kind, class T>
  void push_new(T&& value) noexcept {
    std::unique_ptr<Held> held;
    try {
      held = std::make_unique<Kind>(std::forward<T>(value));
    } catch (...) {
      return;  // value stays the caller's and goes with its scope
    }
    push(std::move(held));
  }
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
