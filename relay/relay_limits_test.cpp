/*
 * Checks the sliding window and the wake interval with hand-made times counted from a zero time
 * point, so nothing sleeps. The expected waits follow from the oldest counted time plus sixty
 * seconds, or from the last wake plus the interval.
 */
#include "relay/relay_limits.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using std::chrono::seconds;

TEST(RelayLimits, RequestsPerMinuteSlide) {
  RequestWindow w(3, 100);
  const RelayClock::time_point t0{};
  EXPECT_FALSE(w.admit("phone", t0));
  EXPECT_FALSE(w.admit("phone", t0 + seconds(10)));
  EXPECT_FALSE(w.admit("phone", t0 + seconds(20)));
  EXPECT_EQ(w.admit("phone", t0 + seconds(30)), seconds(30)) << "the first leaves the window at 60 s";
  EXPECT_FALSE(w.admit("ha", t0 + seconds(30))) << "each key has its own";
  EXPECT_FALSE(w.admit("phone", t0 + seconds(60)));
  // The request from 0 s has just expired, and those at 10, 20 and 60 s fill the limit of three;
  // the next leaves at 70 s.
  EXPECT_EQ(w.admit("phone", t0 + seconds(60)), seconds(10));
  // A refused request is not counted: it does not push the window on.
  EXPECT_FALSE(w.admit("phone", t0 + seconds(70)));
}

TEST(RelayLimits, CountedWithoutAdmitting) {
  RequestWindow failures(2, 100);
  const RelayClock::time_point t0{};
  EXPECT_FALSE(failures.retryAfter("192.0.2.9", t0));
  failures.note("192.0.2.9", t0);
  failures.note("192.0.2.9", t0 + seconds(1));
  // The oldest failure, at 0 s, expires at 60 s, which is 58 s away.
  EXPECT_EQ(failures.retryAfter("192.0.2.9", t0 + seconds(2)), seconds(58));
  EXPECT_FALSE(failures.retryAfter("192.0.2.9", t0 + seconds(61)));
}

TEST(RelayLimits, AFloodOfKeysKeepsABoundedNumber) {
  RequestWindow w(1, 16);
  const RelayClock::time_point t0{};
  // The last address is i = 9999: 9999 / 256 is 39, remainder 15.
  for (int i = 0; i < 10000; ++i) w.admit("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), t0);
  EXPECT_EQ(w.keysKept(), 16u);
  // The most recent stay: the last one is still limited.
  EXPECT_TRUE(w.admit("10.0.39.15", t0));
}

TEST(RelayLimits, ATargetIsWokenOncePerInterval) {
  WakeInterval gate(seconds(30));
  const RelayClock::time_point t0{};
  EXPECT_FALSE(gate.retryAfter("nas", t0));
  gate.woken("nas", t0);
  // The 29.9 s left are rounded up.
  EXPECT_EQ(gate.retryAfter("nas", t0 + std::chrono::milliseconds(100)), seconds(30));
  EXPECT_EQ(gate.retryAfter("nas", t0 + seconds(29) + std::chrono::milliseconds(1)), seconds(1));
  EXPECT_FALSE(gate.retryAfter("nas", t0 + seconds(30)));
  EXPECT_FALSE(gate.retryAfter("pc", t0));
  gate.setInterval(seconds(0));
  EXPECT_FALSE(gate.retryAfter("nas", t0));
}

}  // namespace
}  // namespace netrouse
