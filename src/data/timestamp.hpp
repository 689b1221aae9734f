#pragma once
// Timestamps: signed 64-bit counts of 100-nanosecond ticks since the Unix
// epoch, written in documents as strings of whole microseconds.

#include <cstdint>
#include <string>
#include <string_view>

namespace vault_data {

using Timestamp = std::int64_t;

// Where times come from. The wall clock in production, a scripted one in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Timestamp now() const = 0;
};

// The system's wall clock at 100-nanosecond resolution. Stateless.
const Clock& system_clock();

// The current time of clock.
inline Timestamp clock_now(const Clock& clock) { return clock.now(); }

// Whole microseconds (ticks / 10, truncated toward zero) in decimal.
std::string timestamp_to_text(Timestamp ticks);

// Leading whitespace, an optional sign, decimal digits, anything after ignored;
// 0 without digits; times 10. Values beyond the signed 64-bit range saturate.
Timestamp timestamp_from_text(std::string_view text);

}  // namespace vault_data
