/*
 * Scales the counters of one record to rates and percentages in 64-bit integers, rounding down
 * except for the buffer share.
 */
#include "player/statistics_line.h"

#include <cstdio>

namespace vexa {

std::string StatisticsLine(const RunningStats& stats) {
  // A record of no time yet counts as one millisecond rather than dividing by zero.
  const uint64_t ms = stats.time != 0 ? stats.time : 1;
  // Tenths of a frame per second: 30 frames in 1001 ms give 299, shown as 29.9.
  const uint64_t f = uint64_t{stats.frames} * 10000 / ms;
  auto percent = [ms](uint64_t part) { return static_cast<int>(part * 100 / ms); };
  char text[256];
  // The buffer share adds 1 to both counts, so a target of 0 cannot divide by zero: 3 held of 7
  // gives (4000 / 8 + 5) / 10 = 50.
  std::snprintf(
      text, sizeof(text),
      "Fr: %i, FPS: %i.%0i, Buf: %i%%, Vid: %i%%, Aud: %i%%, Blit: %i%%, Read: %i%%, Back: %i%%, "
      "Rate: %i",
      static_cast<int>(stats.frame), static_cast<int>(f / 10), static_cast<int>(f % 10),
      static_cast<int>(((uint64_t{stats.held} + 1) * 1000 / (uint64_t{stats.fillTarget} + 1) + 5) /
                       10),
      percent(stats.videoTime), percent(stats.audioTime), percent(stats.blitTime),
      percent(uint64_t{stats.readTime} + stats.idleReadTime), percent(stats.backgroundReadTime),
      static_cast<int>(stats.dataRate));
  return text;
}

}  // namespace vexa
