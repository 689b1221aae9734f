// The clock a vault's lifetimes run by is the system's clock that counts
// sleep (a plain monotonic one stops while the machine sleeps), and it never
// goes back.
#include <gtest/gtest.h>

#include <chrono>

#include "storage/uptime_clock.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace {

using std::chrono::nanoseconds;

// The system's own reading of the clock that counts sleep.
nanoseconds sleep_counting_time() {
#ifdef _WIN32
  return std::chrono::milliseconds(GetTickCount64());
#else
  timespec time{};
  clock_gettime(CLOCK_BOOTTIME, &time);
  return std::chrono::seconds(time.tv_sec) + nanoseconds(time.tv_nsec);
#endif
}

TEST(UptimeClock, ReadsTheSystemsClockThatCountsSleepAndNeverGoesBack) {
  const vault_storage::UptimeClock& clock = vault_storage::system_uptime_clock();
  nanoseconds previous = clock.now();
  for (int reading = 0; reading < 1000; ++reading) {
    const nanoseconds before = sleep_counting_time();
    const nanoseconds now = clock.now();
    const nanoseconds after = sleep_counting_time();
    ASSERT_LE(before, now) << reading;
    ASSERT_LE(now, after) << reading;
    ASSERT_LE(previous, now) << reading;
    previous = now;
  }
}

}  // namespace
