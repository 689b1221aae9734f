/*
 * Computes the doubling pauses between lock attempts and supplies the real clock that measures and
 * sleeps them.
 */
#include "storage/lock_wait.hpp"

#include <algorithm>
#include <thread>

namespace vault_storage {

namespace {

constexpr std::chrono::milliseconds first_retry_delay{1};
constexpr std::chrono::milliseconds longest_retry_delay{25};

class SteadyWaitClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::now();
  }
  void sleep_for(std::chrono::milliseconds pause) const override {
    std::this_thread::sleep_for(pause);
  }
};

}  // namespace

std::chrono::milliseconds lock_retry_delay(int attempt) noexcept {
  // Clamping keeps the shift valid for any attempt: 4 gives 16 ms, 5 and above give 32, cut to 25.
  const int doublings = std::clamp(attempt, 0, 5);
  return std::min(longest_retry_delay, first_retry_delay * (1 << doublings));
}

const WaitClock& steady_wait_clock() {
  // Static, so the address a LockWait stores outlives the call.
  static const SteadyWaitClock clock;
  return clock;
}

}  // namespace vault_storage
