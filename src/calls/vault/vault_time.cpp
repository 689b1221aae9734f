#include "calls/vault/vault_time.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vault_calls {
namespace {

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a day count since 1970-01-01 (H. Hinnant's
// days-to-civil), without the C library's time functions, which differ by platform.
CivilDate civil_from_days(std::int64_t days) {
  // Counts from 0000-03-01 instead of 1970-01-01. With years that start in March, a leap day is
  // the last day of its year and shifts no month after it.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
  const std::uint64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0. Day 0 of 1970 arrives here as day_of_year 306 of year_of_era 369
  // in era 4, giving shifted_month 10: January 1, and the year goes up by one to 1970.
  const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// Floor division, so that times before the epoch count forward from an earlier unit.
std::int64_t floor_divide(std::int64_t value, std::int64_t unit, std::int64_t& rest) {
  std::int64_t quotient = value / unit;
  rest = value % unit;
  // For -1 tick, C++ division gives 0 rest -1; this makes it -1 rest 9999999, which prints as
  // 1969-12-31T23:59:59.999999Z.
  if (rest < 0) {
    rest += unit;
    quotient -= 1;
  }
  return quotient;
}

}  // namespace

std::string_view iso_8601(vault_data::Timestamp ticks, IsoText& text) {
  std::int64_t tick_of_second = 0;
  std::int64_t second_of_day = 0;
  const std::int64_t seconds = floor_divide(ticks, 10'000'000, tick_of_second);
  const std::int64_t days = floor_divide(seconds, 86'400, second_of_day);
  const CivilDate date = civil_from_days(days);
  if (date.year < 0 || date.year > 9999) {
    const int written = std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%06dZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<int>(second_of_day / 3600), static_cast<int>(second_of_day / 60 % 60),
                  static_cast<int>(second_of_day % 60), static_cast<int>(tick_of_second / 10));
    return std::string_view(text, static_cast<std::size_t>(written));
  }
  // Four-digit years, the only ones a clock gives, without the formatter:
  // a list of every entry formats one time each.
  constexpr std::string_view form = "0000-00-00T00:00:00.000000Z";
  form.copy(text, form.size());
  const auto digits = [&text](std::size_t at, std::size_t count, std::int64_t value) {
    for (std::size_t i = count; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  digits(0, 4, date.year);
  digits(5, 2, date.month);
  digits(8, 2, date.day);
  digits(11, 2, second_of_day / 3600);
  digits(14, 2, second_of_day / 60 % 60);
  digits(17, 2, second_of_day % 60);
  digits(20, 6, tick_of_second / 10);
  return std::string_view(text, form.size());
}

std::string iso_8601(vault_data::Timestamp ticks) {
  IsoText text;
  return std::string(iso_8601(ticks, text));
}

}  // namespace vault_calls
