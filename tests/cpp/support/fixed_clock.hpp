#pragma once
// A clock for tests that always reads the same time, for code whose result
// must not depend on when it ran.

#include "data/timestamp.hpp"

namespace test_support {

class FixedClock final : public vault_data::Clock {
 public:
  explicit FixedClock(vault_data::Timestamp reading = 0) : reading_(reading) {}
  vault_data::Timestamp now() const override { return reading_; }

 private:
  vault_data::Timestamp reading_;
};

}  // namespace test_support
