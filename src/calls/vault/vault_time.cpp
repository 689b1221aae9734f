#include "calls/vault/vault_time.hpp"

#include <cstdio>
#include <ctime>

namespace vault_calls {

std::string iso_8601(vault_data::Timestamp ticks) {
  constexpr vault_data::Timestamp ticks_per_second = 10'000'000;
  vault_data::Timestamp seconds = ticks / ticks_per_second;
  vault_data::Timestamp rest = ticks % ticks_per_second;
  if (rest < 0) {  // before the epoch: the fraction counts forward from an earlier second
    rest += ticks_per_second;
    seconds -= 1;
  }
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &time);
#else
  gmtime_r(&time, &parts);
#endif
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(rest / 10));
  return text;
}

}  // namespace vault_calls
