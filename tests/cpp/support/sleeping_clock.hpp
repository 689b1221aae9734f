#pragma once
// A wait clock whose time moves only when the code under test sleeps, so that
// a wait up to a deadline of seconds runs at once and its length is exact.

#include <chrono>

#include "storage/lock_wait.hpp"

namespace test_support {

class SleepingClock final : public vault_storage::WaitClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return now_; }
  void sleep_for(std::chrono::milliseconds pause) const override {
    now_ += pause;
    slept_ += pause;
    ++sleeps_;
  }

  std::chrono::milliseconds slept() const { return slept_; }
  int sleeps() const { return sleeps_; }

 private:
  mutable std::chrono::steady_clock::time_point now_{};
  mutable std::chrono::milliseconds slept_{0};
  mutable int sleeps_ = 0;
};

}  // namespace test_support
