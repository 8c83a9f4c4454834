#include "base/clock.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_backend.h"

namespace vexa {
namespace {

using platform::sim::SimClock;

class ClockTest : public ::testing::Test {
 protected:
  SimClock source;
  MillisecondClock clock{source};
};

TEST_F(ClockTest, CountsFromZeroOnTheCounter) {
  source.AdvanceMilliseconds(5000);
  EXPECT_EQ(clock.Read(), 0u);
  source.Advance(1500);  // 1.5 ms
  EXPECT_EQ(clock.Read(), 1u);
  source.AdvanceMilliseconds(998);
  EXPECT_EQ(clock.Read(), 999u);
}

TEST_F(ClockTest, WithoutACounterItIsTheMillisecondTimer) {
  source.SetPerformanceCounter(false);
  source.AdvanceMilliseconds(1234);
  EXPECT_EQ(clock.Read(), 1234u);
  source.AdvanceMilliseconds(10);
  EXPECT_EQ(clock.Read(), 1244u);
}

TEST_F(ClockTest, FollowsTheTimerAcrossACounterJump) {
  clock.Read();
  source.AdvanceMilliseconds(100);
  EXPECT_EQ(clock.Read(), 100u);
  // The counter leaps 10 s ahead while the timer moves 50 ms: the clock stays with the timer.
  source.JumpPerformanceCounter(10'000'000);
  source.AdvanceMilliseconds(50);
  EXPECT_EQ(clock.Read(), 150u);
  source.AdvanceMilliseconds(20);
  EXPECT_EQ(clock.Read(), 170u);
}

TEST_F(ClockTest, SmallDisagreementsAreNotCorrected) {
  clock.Read();
  source.AdvanceMilliseconds(100);
  source.JumpTimeGetTime(150);  // within the drift limit
  EXPECT_EQ(clock.Read(), 100u);
  source.AdvanceMilliseconds(10);
  EXPECT_EQ(clock.Read(), 110u);
}

TEST_F(ClockTest, NeverRunsBackwards) {
  clock.Read();
  source.AdvanceMilliseconds(500);
  EXPECT_EQ(clock.Read(), 500u);
  // The counter steps back 100 ms: held at the last value until time catches up.
  source.JumpPerformanceCounter(-100'000);
  EXPECT_EQ(clock.Read(), 500u);
  source.AdvanceMilliseconds(50);
  EXPECT_EQ(clock.Read(), 500u);
  source.AdvanceMilliseconds(60);
  EXPECT_EQ(clock.Read(), 510u);
}

TEST_F(ClockTest, ABackwardLeapBeyondTheLimitIsFollowed) {
  clock.Read();
  source.AdvanceMilliseconds(100);
  clock.Read();
  // Both sources step back together by more than 0x40000000 ms (they wrap): taken as time going on.
  source.JumpPerformanceCounter(-static_cast<int64_t>(0x50000000ull) * 1000);
  source.JumpTimeGetTime(-0x50000000ll);
  EXPECT_EQ(clock.Read(), static_cast<uint32_t>(100 - 0x50000000ll));
}

TEST_F(ClockTest, HighCounterFrequencies) {
  source.SetPerformanceCounter(true, 3'579'545);
  clock.Read();
  source.AdvanceMilliseconds(86'400'000);  // a day
  EXPECT_EQ(clock.Read(), 86'400'000u);
}

}  // namespace
}  // namespace vexa
