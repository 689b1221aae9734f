#include "storage/deferred_release.hpp"

#include <system_error>

namespace vault_storage {

DeferredRelease::~DeferredRelease() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The thread lets go of what is still waiting before it ends.
  if (thread_.joinable()) thread_.join();
}

void DeferredRelease::push(std::unique_ptr<Held> held) noexcept {
  std::unique_lock<std::mutex> guard(mutex_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { let_go_in_turn(); });
    } catch (const std::system_error&) {
      guard.unlock();
      held->run();  // no thread: at once, here
      return;
    }
  }
  // A deque's push_back may throw; what it could not take goes here and now.
  try {
    waiting_.push_back(std::move(held));
  } catch (...) {
    guard.unlock();
    held->run();
    return;
  }
  guard.unlock();
  changed_.notify_all();
}

void DeferredRelease::settle() noexcept {
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [this] { return waiting_.empty() && !releasing_; });
}

void DeferredRelease::let_go_in_turn() noexcept {
  std::unique_lock<std::mutex> guard(mutex_);
  for (;;) {
    changed_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, with nothing left
    std::unique_ptr<Held> next = std::move(waiting_.front());
    waiting_.pop_front();
    releasing_ = true;
    guard.unlock();
    next->run();
    next.reset();
    guard.lock();
    releasing_ = false;
    changed_.notify_all();
  }
}

}  // namespace vault_storage
