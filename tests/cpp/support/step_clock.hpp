#pragma once
// A clock for tests: every reading is one tick later than the one before.

#include "data/timestamp.hpp"

namespace test_support {

class StepClock : public vault_data::Clock {
 public:
  explicit StepClock(vault_data::Timestamp first = 1000) : next_(first) {}
  vault_data::Timestamp now() const override { return next_++; }
  // The value the next reading will give.
  vault_data::Timestamp peek() const { return next_; }

 private:
  mutable vault_data::Timestamp next_;
};

}  // namespace test_support
