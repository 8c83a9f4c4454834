/*
 * Checks the report shown for a finished playback, first as a whole text and then by the lines
 * that change in special cases. The tests start from one sample record and alter the fields they
 * are about, so a changed sample value also changes the expected whole text. Figures with one
 * decimal are cut, not rounded.
 */
#include "player/summary_report.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

// A playback time of 1000 ms makes the shares easy to check: 123 ms of video is 12.3 percent.
// Fields not named here stay zero, which is why the idle and background reading show 0.0.
PlaybackSummary Sample() {
  PlaybackSummary s{};
  s.width = 320;
  s.height = 240;
  s.playbackTime = 1000;
  s.fileRateNumerator = 25;
  s.fileRateDenominator = 1;
  s.playedRateNumerator = 25;
  s.playedRateDenominator = 1;
  s.openTime = 12;
  s.frameCount = 100;
  s.framesPlayed = 25;
  s.skippedBlits = 2;
  s.soundSkips = 1;
  s.videoTime = 123;
  s.audioTime = 45;
  s.blitTime = 500;
  s.readTime = 7;
  s.deviceSpeed = 1000000;
  // 1000 / 41 is 24.39, shown as 24.3. The zero time of the second slowest frame counts as 1 ms
  // and gives 1000.0.
  s.slowestTime = 41;
  s.slowestFrame = 9;
  s.secondSlowestTime = 0;
  s.secondSlowestFrame = 3;
  s.averageDataRate = 50000;
  s.averageFrameSize = 2000;
  s.memoryUsed = 400000;
  s.inputMemory = 65536;
  s.highestInputMemory = 40000;
  s.peakDataRate = 60000;
  s.peakDataFrame = 1;
  return s;
}

TEST(SummaryReport, WholeText) {
  EXPECT_EQ(FormatSummaryReport(Sample(), "DIBSection", {1024, 768, 32}),
            "Video: 320 x 240 at 25.0 frames/sec\n"
            "Total frames: 100\n\n"
            "Total frames played: 25\n"
            "Frame rate played: 25.0 frames/sec\n"
            "Frame rate obtained: 25.0 frames/sec\n"
            "Skipped frames: 0\n"
            "Skipped blits: 2\n"
            "Sound skips: 1\n\n"
            "Percentage spent decompressing video: 12.3\n"
            "Percentage spent decompressing audio: 4.5\n"
            "Percentage spent blitting: 50.0\n"
            "Percentage spent reading: 0.7\n"
            "Percentage spent reading while idle: 0.0\n"
            "Percentage spent reading in background: 0.0\n"
            "Speed of playback device: 1000000 bytes/sec\n\n"
            "Total playback time: 1 second\n"
            "Total open time: 12 milliseconds\n"
            "Slowest frame: 9 (24.3 frames/sec)\n"
            "Second slowest frame: 3 (1000.0 frames/sec)\n\n"
            "Average data rate: 50000\n"
            "Average frame size: 2000\n"
            "Peak data rate: 60000 bytes/sec (frame: 1)\n\n"
            "Total memory used: 400000\n"
            "Total input memory: 65536\n"
            "Highest input memory used: 40000\n\n"
            "Blitting style: DIBSection\n"
            "Video mode: 1024 x 768 at 32 bits\n");
}

TEST(SummaryReport, FastOneFrameAndZeroTime) {
  PlaybackSummary s = Sample();
  // A played rate of 0 / 0 stands for no fixed rate and is put into words.
  s.playedRateNumerator = s.playedRateDenominator = 0;
  s.framesPlayed = 1;
  // With no playback time the obtained rate and the percentages are 0.0 instead of a division by
  // zero.
  s.playbackTime = 0;
  // 30000 / 1001 is 29.97, and cutting it gives 29.9 where rounding would give 30.0.
  s.fileRateNumerator = 30000;
  s.fileRateDenominator = 1001;
  const std::string text = FormatSummaryReport(s, "None", {0, 0, 0});
  EXPECT_NE(text.find("at 29.9 frames/sec\n"), std::string::npos);
  EXPECT_NE(text.find("Frame rate played: As fast as possible\n"), std::string::npos);
  EXPECT_NE(text.find("Frame rate obtained: 0.0 frames/sec\n"), std::string::npos);
  EXPECT_NE(text.find("Percentage spent blitting: 0.0\n"), std::string::npos);
  // No second-slowest line: its place is an empty line.
  EXPECT_NE(text.find("frames/sec)\n\nAverage data rate"), std::string::npos);
  // The sample still names frame 3 as the second slowest, yet the line is left out.
  EXPECT_EQ(text.find("Second slowest"), std::string::npos);
  EXPECT_NE(text.find("Total playback time: 0 milliseconds\n"), std::string::npos);
}

// Counts above 2^31 are the unsigned numbers they are, not negative ones.
TEST(SummaryReport, LargeCountsStayUnsigned) {
  PlaybackSummary s = Sample();
  // Read as a signed 32-bit number this would print as -1590770560.
  s.memoryUsed = 2704196736;
  s.peakDataRate = 0x80000000;
  const std::string text = FormatSummaryReport(s, "None", {0, 0, 0});
  EXPECT_NE(text.find("Total memory used: 2704196736\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Peak data rate: 2147483648 bytes/sec"), std::string::npos) << text;
}

// At most two units are shown and the rest is dropped: 59999 ms is 59 seconds, and from an hour on
// the seconds disappear. The smaller unit is kept even when it is zero, and a count of exactly 1
// takes the singular.
TEST(SummaryReport, TimeTexts) {
  const struct {
    uint32_t ms;
    const char* text;
  } cases[] = {{0, "0 milliseconds"},         {1, "1 millisecond"},
               {999, "999 milliseconds"},     {1000, "1 second"},
               {59999, "59 seconds"},         {60000, "1 minute 0 seconds"},
               {61000, "1 minute 1 second"},  {125000, "2 minutes 5 seconds"},
               {3600000, "1 hour 0 minutes"}, {121 * 60000, "2 hours 1 minute"}};
  for (const auto& c : cases) EXPECT_EQ(TimeText(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace vexa
