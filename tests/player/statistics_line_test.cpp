/*
 * Checks the one-line text made from a record of running statistics, including its rounding and a
 * record whose time is zero.
 */
#include "player/statistics_line.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(StatisticsLine, PercentagesOfTheLastSecond) {
  RunningStats stats{};
  stats.frame = 123;
  stats.frames = 29;
  stats.time = 1000;
  stats.videoTime = 250;
  stats.audioTime = 55;
  stats.blitTime = 9;
  stats.readTime = 30;
  // Idle reading counts as reading: 30 + 12 of 1000 ms is 4.2, shown as 4%.
  stats.idleReadTime = 12;
  stats.backgroundReadTime = 7;
  stats.held = 49;
  stats.fillTarget = 99;  // (50 x 1000 / 100 + 5) / 10 = 50
  stats.dataRate = 123456;
  EXPECT_EQ(StatisticsLine(stats),
            "Fr: 123, FPS: 29.0, Buf: 50%, Vid: 25%, Aud: 5%, Blit: 0%, Read: 4%, Back: 0%, "
            "Rate: 123456");
  stats.frames = 30;
  stats.time = 997;  // 300.9 tenths
  EXPECT_EQ(StatisticsLine(stats).substr(0, 22), "Fr: 123, FPS: 30.0, Bu");
}

// Zero time counts as 1 ms, so one frame gives 1000.0.
TEST(StatisticsLine, ARecordOfNoTimeDividesByNothing) {
  RunningStats stats{};
  stats.frames = 1;
  EXPECT_EQ(StatisticsLine(stats).substr(0, 25), "Fr: 0, FPS: 1000.0, Buf: ");
}

}  // namespace
}  // namespace vexa
