// A vault's session decides alone when its key goes, by the uptime clock:
// idle only while no call is pending, old from the derivation on, and a
// lifetime that ran out unseen (the machine slept, no timer fired) ends the
// session at the next call.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "calls/vault/vault_errors.hpp"
#include "calls/vault/vault_session.hpp"
#include "support/fake_uptime.hpp"
#include "support/quick_keys.hpp"

namespace {

using namespace std::chrono_literals;
using vault_calls::VaultLocked;
using vault_calls::VaultSession;

class VaultSessionTest : public ::testing::Test {
 protected:
  VaultSessionTest()
      : session_(test_support::QuickDerivation().derive("pass", std::string(16, 's')), "pass",
                 {1min, 60min}, uptime_, uptime_.now()) {}

  // A method's use of the key, as the vault's methods make it.
  bool method_gets_the_key() {
    try {
      (void)session_.use();
      return true;
    } catch (const VaultLocked&) {
      return false;
    }
  }

  test_support::FakeUptime uptime_;
  VaultSession session_;
};

TEST_F(VaultSessionTest, CallsQueuedTogetherAllRunHoweverLongTheFirstOneTakes) {
  // add, add, list made in one tick, each of them running five idle times.
  for (int call = 0; call < 3; ++call) session_.call_made();
  for (int call = 0; call < 3; ++call) {
    {
      const vault_calls::SessionKey held = session_.use();
      uptime_.advance(5min);
    }
    session_.call_settled();
    EXPECT_TRUE(session_.unlocked()) << "call " << call;
  }
  // Idle from the last settle on.
  EXPECT_EQ(session_.check(), std::optional(std::chrono::nanoseconds(1min)));
  uptime_.advance(59s);
  EXPECT_TRUE(session_.check().has_value());
  uptime_.advance(1s);
  EXPECT_EQ(session_.check(), std::nullopt);
  EXPECT_FALSE(method_gets_the_key());
}

TEST_F(VaultSessionTest, ALifetimeThatRanOutUnseenEndsTheSessionAtTheNextCall) {
  // The laptop was closed for an hour: no timer woke the check.
  uptime_.advance(1h);
  session_.call_made();
  EXPECT_FALSE(session_.unlocked());
  EXPECT_FALSE(method_gets_the_key());
}

TEST_F(VaultSessionTest, PendingCallsHoldOffTheIdleTimeButNotTheMaximumAge) {
  session_.call_made();
  uptime_.advance(59min);
  EXPECT_EQ(session_.check(), std::optional(std::chrono::nanoseconds(1min)));  // the age, not the idle time
  EXPECT_TRUE(method_gets_the_key());
  uptime_.advance(1min);
  EXPECT_FALSE(method_gets_the_key());
  EXPECT_FALSE(session_.unlocked());
}

TEST_F(VaultSessionTest, TheCheckAnswersWhenALifetimeCanRunOutNext) {
  EXPECT_EQ(session_.check(), std::optional(std::chrono::nanoseconds(1min)));
  uptime_.advance(20s);
  EXPECT_EQ(session_.check(), std::optional(std::chrono::nanoseconds(40s)));
  session_.call_made();
  EXPECT_EQ(session_.check(), std::optional(std::chrono::nanoseconds(60min - 20s)));
  session_.call_settled();
  EXPECT_EQ(session_.check(), std::optional(std::chrono::nanoseconds(1min)));
  // Near the end of its age the vault goes before it could be idle.
  for (int call = 0; call < 59 * 2; ++call) {
    uptime_.advance(30s);
    ASSERT_TRUE(method_gets_the_key()) << call;
  }
  EXPECT_EQ(session_.check(), std::optional(std::chrono::nanoseconds(40s)));
  session_.lock();
  EXPECT_EQ(session_.check(), std::nullopt);
}

TEST_F(VaultSessionTest, ASettleWithoutItsCallLeavesTheCountOfLaterCallsAlone) {
  session_.call_settled();
  session_.call_made();
  uptime_.advance(5min);
  EXPECT_TRUE(method_gets_the_key());
}

}  // namespace
