#pragma once
// A clock that always reads the same time, so that a harness's outcome
// depends on its input alone.

#include "data/timestamp.hpp"

namespace fuzz_support {

class FixedClock final : public vault_data::Clock {
 public:
  explicit FixedClock(vault_data::Timestamp time = 17'000'000'000'000'000) : time_(time) {}
  vault_data::Timestamp now() const override { return time_; }

 private:
  vault_data::Timestamp time_;
};

}  // namespace fuzz_support
