/*
 * Builds the summary text from the raw counters of a finished run. Small helpers turn each counter
 * into text with integer arithmetic, working in tenths so that one decimal can be printed, and
 * each of them has an answer for a zero divisor. FormatSummaryReport then sets their results into
 * one long format string.
 */
#include "player/summary_report.h"

#include <cinttypes>
#include <cstdio>

namespace vexa {

namespace {

// The report fits the box's 2048-byte buffer.
constexpr size_t kReportBytes = 2048;

// Takes a value already multiplied by ten: 299 becomes "29.9".
std::string Tenths(uint64_t tenths) {
  char text[32];
  std::snprintf(text, sizeof(text), "%" PRIu64 ".%01" PRIu64, tenths / 10, tenths % 10);
  return text;
}

// The extra digit is cut, not rounded: 30000/1001 gives 299 tenths, "29.9".
std::string RateText(uint64_t numerator, uint64_t denominator) {
  return denominator ? Tenths(numerator * 10 / denominator) : Tenths(0);
}

// A frame time of 40 ms gives 10000 / 40 = 250 tenths, "25.0"; a time of 0 counts as 1 ms and
// gives "1000.0".
std::string FramesPerSecond(uint32_t frameTime) {
  return Tenths(10000 / (frameTime ? frameTime : 1));
}

// Share of the playback time in tenths of a percent.
std::string Percentage(uint32_t time, uint32_t playbackTime) {
  // Widened to 64 bits before multiplying, as 32 bits would overflow after about 71 minutes of
  // time. 250 ms of 2000 give 125, "12.5".
  return playbackTime ? Tenths(uint64_t{time} * 1000 / playbackTime) : Tenths(0);
}

// The text in after follows the plural ending, which lets TimeText put a space between two units.
std::string Count(uint32_t value, const char* unit, const char* after = "") {
  return std::to_string(value) + " " + unit + (value == 1 ? "" : "s") + after;
}

}  // namespace

// Shows at most two units and cuts the rest: 59999 ms is "59 seconds", and 3661000 ms is "1 hour 1
// minute" with its last second dropped.
std::string TimeText(uint32_t m) {
  if (m < 1000) return Count(m, "millisecond");
  if (m < 60000) return Count(m / 1000, "second");
  if (m < 3600000) return Count(m / 60000, "minute", " ") + Count(m % 60000 / 1000, "second");
  return Count(m / 3600000, "hour", " ") + Count(m % 3600000 / 60000, "minute");
}

std::string FormatSummaryReport(const PlaybackSummary& s, const char* blitStyleName,
                                const DisplayModeInfo& mode) {
  const std::string playedRate =
      s.playedRateNumerator && s.playedRateDenominator
          ? RateText(s.playedRateNumerator, s.playedRateDenominator) + " frames/sec"
          : "As fast as possible";
  const std::string obtainedRate =
      s.playbackTime ? Tenths(uint64_t{s.framesPlayed} * 10000 / s.playbackTime) : Tenths(0);
  // With a single frame there is no second slowest one; the string stays empty and its place in
  // the report adds nothing.
  std::string secondLine;
  if (s.framesPlayed > 1) {
    secondLine = "Second slowest frame: " + std::to_string(s.secondSlowestFrame) + " (" +
                 FramesPerSecond(s.secondSlowestTime) + " frames/sec)\n";
  }
  char report[kReportBytes];
  // The arguments must keep the order and types of the format. The temporary strings behind the
  // c_str() calls live until this statement ends, so they are valid throughout the call.
  std::snprintf(
      report, sizeof(report),
      "Video: %u x %u at %s frames/sec\nTotal frames: %u\n\nTotal frames played: %u\nFrame rate "
      "played: %s\nFrame rate obtained: %s frames/sec\nSkipped frames: %u\nSkipped blits: "
      "%u\nSound skips: %u\n\nPercentage spent decompressing video: %s\nPercentage spent "
      "decompressing audio: %s\nPercentage spent blitting: %s\nPercentage spent reading: "
      "%s\nPercentage spent reading while idle: %s\nPercentage spent reading in background: "
      "%s\nSpeed of playback device: %u bytes/sec\n\nTotal playback time: %s\nTotal open time: "
      "%s\nSlowest frame: %u (%s frames/sec)\n%s\nAverage data rate: %u\nAverage frame size: "
      "%u\nPeak data rate: %u bytes/sec (frame: %u)\n\nTotal memory used: %u\nTotal input "
      "memory: %u\nHighest input memory used: %u\n\nBlitting style: %s\nVideo mode: %i x %i at "
      "%i bits\n",
      s.width, s.height, RateText(s.fileRateNumerator, s.fileRateDenominator).c_str(), s.frameCount,
      s.framesPlayed, playedRate.c_str(), obtainedRate.c_str(), s.skippedFrames, s.skippedBlits,
      s.soundSkips, Percentage(s.videoTime, s.playbackTime).c_str(),
      Percentage(s.audioTime, s.playbackTime).c_str(),
      Percentage(s.blitTime, s.playbackTime).c_str(),
      Percentage(s.readTime, s.playbackTime).c_str(),
      Percentage(s.idleReadTime, s.playbackTime).c_str(),
      Percentage(s.backgroundReadTime, s.playbackTime).c_str(), s.deviceSpeed,
      TimeText(s.playbackTime).c_str(), TimeText(s.openTime).c_str(), s.slowestFrame,
      FramesPerSecond(s.slowestTime).c_str(), secondLine.c_str(), s.averageDataRate,
      s.averageFrameSize, s.peakDataRate, s.peakDataFrame, s.memoryUsed, s.inputMemory,
      s.highestInputMemory, blitStyleName, mode.width, mode.height, mode.bits);
  return report;
}

}  // namespace vexa
