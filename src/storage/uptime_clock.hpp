#pragma once
// The clock a kept key's lifetimes are measured by: it never goes back (a
// wall clock set back would stretch them) and it goes on while the machine
// sleeps (a laptop closed for an hour has been idle for an hour, which a
// plain monotonic clock would not count).

#include <chrono>

namespace vault_storage {

class UptimeClock {
 public:
  virtual ~UptimeClock() = default;
  // Time since a fixed point; never less than an earlier reading.
  virtual std::chrono::nanoseconds now() const = 0;
};

// The system's time since it started, sleep included: CLOCK_BOOTTIME on
// Linux, GetTickCount64 on Windows (milliseconds). Stateless.
const UptimeClock& system_uptime_clock();

}  // namespace vault_storage
