// The one way two pieces of work run at once: both always run to their end,
// the first's result comes back, and of two failures the first's goes up.
#include "storage/side_by_side.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using vault_storage::side_by_side;

TEST(SideBySide, RunsBothOnTwoThreadsAndAnswersWithTheFirst) {
  std::thread::id first_thread;
  std::thread::id second_thread;
  const int answer = side_by_side(
      [&] {
        first_thread = std::this_thread::get_id();
        return 42;
      },
      [&] { second_thread = std::this_thread::get_id(); });
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(second_thread, std::this_thread::get_id());
  EXPECT_NE(first_thread, second_thread);
}

TEST(SideBySide, OfTwoFailuresTheFirstsGoesUpOnceBothHaveEnded) {
  std::atomic<bool> first_ended{false};
  try {
    side_by_side(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          first_ended = true;
          throw std::runtime_error("first");
        },
        [] { throw std::logic_error("second"); });
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "first");
  }
  EXPECT_TRUE(first_ended);
  // The second's failure alone goes up too.
  EXPECT_THROW(side_by_side([] { return 1; }, [] { throw std::logic_error("second"); }), std::logic_error);
}

}  // namespace
