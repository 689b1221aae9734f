#include "data/timestamp.hpp"

#include <chrono>
#include <limits>

namespace vault_data {

namespace {

using Ticks = std::chrono::duration<Timestamp, std::ratio<1, 10'000'000>>;

class SystemClock final : public Clock {
 public:
  Timestamp now() const override {
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

constexpr Timestamp largest = std::numeric_limits<Timestamp>::max();
constexpr Timestamp smallest = std::numeric_limits<Timestamp>::min();

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

std::string timestamp_to_text(Timestamp ticks) {
  // Integer division truncates toward zero, which is the rule for microseconds.
  return std::to_string(ticks / 10);
}

Timestamp timestamp_from_text(std::string_view text) {
  std::size_t index = 0;
  while (index < text.size() && is_space(text[index])) ++index;

  bool negative = false;
  if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
    negative = text[index] == '-';
    ++index;
  }

  // Accumulated toward the sign, so that the most negative value is reachable;
  // beyond either bound the value stays at that bound.
  Timestamp microseconds = 0;
  for (; index < text.size() && is_digit(text[index]); ++index) {
    const int digit = text[index] - '0';
    if (negative) {
      microseconds = microseconds < (smallest + digit) / 10 ? smallest : microseconds * 10 - digit;
    } else {
      microseconds = microseconds > (largest - digit) / 10 ? largest : microseconds * 10 + digit;
    }
  }

  if (microseconds > largest / 10) return largest;
  if (microseconds < smallest / 10) return smallest;
  return microseconds * 10;
}

}  // namespace vault_data
