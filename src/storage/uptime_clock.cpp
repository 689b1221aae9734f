#include "storage/uptime_clock.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace vault_storage {
namespace {

class SystemUptimeClock final : public UptimeClock {
 public:
  std::chrono::nanoseconds now() const override {
#ifdef _WIN32
    // The tick count goes on through sleep and hibernation (QueryUnbiasedInterruptTime would not).
    return std::chrono::milliseconds(GetTickCount64());
#else
    timespec time{};
#ifdef CLOCK_BOOTTIME
    clock_gettime(CLOCK_BOOTTIME, &time);
#else
    // macOS has no CLOCK_BOOTTIME; its CLOCK_MONOTONIC counts sleep.
    clock_gettime(CLOCK_MONOTONIC, &time);
#endif
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
#endif
  }
};

}  // namespace

const UptimeClock& system_uptime_clock() {
  static const SystemUptimeClock clock;
  return clock;
}

}  // namespace vault_storage
