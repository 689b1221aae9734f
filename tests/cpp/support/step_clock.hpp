#pragma once
// A clock for tests: every reading is a fixed step later than the one before.

#include <atomic>

#include "data/timestamp.hpp"

namespace test_support {

class StepClock : public vault_data::Clock {
 public:
  explicit StepClock(vault_data::Timestamp first = 1000, vault_data::Timestamp step = 1)
      : next_(first), step_(step) {}
  StepClock(const StepClock& other) : next_(other.next_.load()), step_(other.step_) {}
  StepClock& operator=(const StepClock& other) {
    next_ = other.next_.load();
    step_ = other.step_;
    return *this;
  }

  // Safe to read from several threads at once.
  vault_data::Timestamp now() const override { return next_.fetch_add(step_); }
  // Moves every later reading on by ticks.
  void advance(vault_data::Timestamp ticks) { next_ += ticks; }
  // The value the next reading will give.
  vault_data::Timestamp peek() const { return next_.load(); }

 private:
  mutable std::atomic<vault_data::Timestamp> next_;
  vault_data::Timestamp step_;
};

}  // namespace test_support
