#pragma once
// How long a save waits for a lock that another holder keeps, and the clock
// it waits by. A holder that stopped (a process suspended mid-save) never
// makes anyone wait without end: after lock_deadline the save gives up with
// FileBusy, having changed nothing.

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace vault_storage {

// The longest a save waits for a lock, counted from its first attempt.
inline constexpr std::chrono::milliseconds lock_deadline{5000};

// The pause before the attempt after attempt number `attempt` (0 for the first
// retry): short at first, so that a lock freed soon is taken soon, then
// growing to a cap, so that a long wait costs little.
std::chrono::milliseconds lock_retry_delay(int attempt) noexcept;

// Monotonic time and sleeping, for the waits of a save; tests substitute one
// whose time only moves when it sleeps.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
  virtual void sleep_for(std::chrono::milliseconds pause) const = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for. Stateless.
const WaitClock& steady_wait_clock();

enum class LockWaiting {
  until_deadline,  // retry, sleeping between attempts, until lock_deadline has passed
  never,           // one attempt: a caller that must not hold its thread retries itself
};

struct LockWait {
  const WaitClock* clock = &steady_wait_clock();
  LockWaiting waiting = LockWaiting::until_deadline;
};

// The lock of a file stayed with another holder (until the deadline, or at
// the one attempt of a caller that does not wait). Nothing was changed.
class FileBusy : public std::runtime_error {
 public:
  explicit FileBusy(const std::filesystem::path& path)
      : std::runtime_error("'" + path.string() + "' is locked by another save") {}
};

}  // namespace vault_storage
