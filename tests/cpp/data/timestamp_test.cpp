/*
 * Checks the conversion between ticks of 100 nanoseconds and decimal text in whole microseconds:
 * writing divides by ten, reading multiplies by ten and stops at the ends of the signed range.
 * Tables of cases cover each direction, and a last test holds the system clock against the
 * standard one.
 */
#include "data/timestamp.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using vault_data::Timestamp;

constexpr Timestamp most = std::numeric_limits<Timestamp>::max();
constexpr Timestamp least = std::numeric_limits<Timestamp>::min();

struct ToTextCase {
  Timestamp ticks;
  const char* text;
};

TEST(TimestampToText, WritesWholeMicrosecondsTruncatedTowardZero) {
  // The last digit is dropped, not rounded: -15 gives "-1", and -9 gives "0" without a minus sign.
  const ToTextCase cases[] = {
      {0, "0"},
      {9, "0"},
      {25, "2"},
      {-15, "-1"},
      {-9, "0"},
      {10'000'000, "1000000"},
      {most, "922337203685477580"},
      {least, "-922337203685477580"},
  };
  for (const ToTextCase& c : cases) {
    EXPECT_EQ(vault_data::timestamp_to_text(c.ticks), c.text) << "ticks " << c.ticks;
  }
}

struct FromTextCase {
  std::string text;
  Timestamp ticks;
};

TEST(TimestampFromText, ReadsLeadingDecimalIntegerTimesTen) {
  // Leading whitespace and one sign are accepted, then digits up to the first other character:
  // "12.5" reads as 12 and gives 120. Without digits there, as in "- 5", the result is 0.
  const FromTextCase cases[] = {
      {"2", 20},
      {"0", 0},
      {"12.5", 120},
      {"  42", 420},
      {"\t\n\v\f\r7", 70},
      {"-3", -30},
      {"+4", 40},
      {"010", 100},  // not octal
      {"0x10", 0},
      {"12abc", 120},
      {"", 0},
      {"abc", 0},
      {"x12", 0},
      {"-", 0},
      {"- 5", 0},
      {"5 6", 50},
      {"1000000", 10'000'000},
      {"922337203685477580", 9'223'372'036'854'775'800},
      {"-922337203685477580", -9'223'372'036'854'775'800},
  };
  for (const FromTextCase& c : cases) {
    EXPECT_EQ(vault_data::timestamp_from_text(c.text), c.ticks) << "text '" << c.text << "'";
  }
}

TEST(TimestampFromText, SaturatesBeyondTheSignedRange) {
  // The largest count that fits is 922337203685477580, whose ticks end in 5800 where the maximum
  // ends in 5807; one more would need 5810.
  const FromTextCase cases[] = {
      // The number fits, but not ten times it.
      {"922337203685477581", most},
      {"-922337203685477581", least},
      // The number itself does not fit.
      {"9223372036854775807", most},
      {"9223372036854775808", most},
      {"-9223372036854775808", least},
      {"-9223372036854775809", least},
      {"99999999999999999999999999999", most},
      {"-99999999999999999999999999999", least},
  };
  for (const FromTextCase& c : cases) {
    EXPECT_EQ(vault_data::timestamp_from_text(c.text), c.ticks) << "text '" << c.text << "'";
  }
}

TEST(Timestamp, TextOfAWholeMicrosecondCountRoundTrips) {
  // Only whole microseconds survive the trip: 25 ticks are written as "2" and read back as 20.
  for (const char* text : {"0", "1", "-1", "1700000000000000", "-922337203685477580"}) {
    EXPECT_EQ(vault_data::timestamp_to_text(vault_data::timestamp_from_text(text)), text);
  }
}

TEST(SystemClock, CountsHundredNanosecondTicksSinceTheEpoch) {
  using Ticks = std::chrono::duration<Timestamp, std::ratio<1, 10'000'000>>;
  const auto ticks_now = [] {
    return std::chrono::duration_cast<Ticks>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // The reading is taken between two others cut to the same tick length; all three may fall in one
  // tick, so equality is allowed.
  const Timestamp before = ticks_now();
  const Timestamp reading = vault_data::clock_now(vault_data::system_clock());
  const Timestamp after = ticks_now();
  EXPECT_LE(before, reading);
  EXPECT_LE(reading, after);
  // Repeated calls must return the same clock object, so a reference to it can be kept.
  EXPECT_EQ(&vault_data::system_clock(), &vault_data::system_clock());
}

}  // namespace
