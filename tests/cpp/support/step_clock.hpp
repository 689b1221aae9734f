#pragma once
// A clock for tests: every reading is a fixed step later than the one before.

#include "data/timestamp.hpp"

namespace test_support {

class StepClock : public vault_data::Clock {
 public:
  explicit StepClock(vault_data::Timestamp first = 1000, vault_data::Timestamp step = 1)
      : next_(first), step_(step) {}
  vault_data::Timestamp now() const override {
    const vault_data::Timestamp reading = next_;
    next_ += step_;
    return reading;
  }
  // The value the next reading will give.
  vault_data::Timestamp peek() const { return next_; }

 private:
  mutable vault_data::Timestamp next_;
  vault_data::Timestamp step_;
};

}  // namespace test_support
