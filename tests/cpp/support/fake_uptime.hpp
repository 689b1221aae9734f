#pragma once
// An uptime clock for tests: it stands still until the test moves it on.

#include <atomic>
#include <chrono>

#include "storage/uptime_clock.hpp"

namespace test_support {

class FakeUptime final : public vault_storage::UptimeClock {
 public:
  // Safe to read from several threads at once.
  std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(now_.load()); }
  void advance(std::chrono::nanoseconds by) { now_ += by.count(); }

 private:
  std::atomic<std::chrono::nanoseconds::rep> now_{1'000'000'000};
};

}  // namespace test_support
