// The statistics records the engine fills for the player.
#pragma once

#include <cstdint>

namespace vexa {

// The whole run, filled when playback ends. Times in milliseconds.
struct PlaybackSummary {
  uint32_t width, height;
  uint32_t playbackTime;
  uint32_t fileRateNumerator, fileRateDenominator;
  uint32_t playedRateNumerator, playedRateDenominator;
  uint32_t openTime;
  uint32_t frameCount;
  uint32_t framesPlayed;
  uint32_t skippedFrames;
  uint32_t skippedBlits;
  uint32_t soundSkips;
  uint32_t blitTime;
  uint32_t readTime;
  uint32_t videoTime, audioTime;
  uint32_t idleReadTime, backgroundReadTime;
  uint32_t deviceSpeed;  // bytes per second
  uint32_t slowestTime, secondSlowestTime;
  uint32_t slowestFrame, secondSlowestFrame;
  uint32_t averageDataRate;  // bytes per second
  uint32_t averageFrameSize;
  uint32_t memoryUsed;
  uint32_t inputMemory;
  uint32_t highestInputMemory;
  uint32_t peakDataRate, peakDataFrame;
};

// The last second of frames, for the statistics line.
struct RunningStats {
  uint32_t frame;
  uint32_t rateNumerator, rateDenominator;
  uint32_t frames;
  uint32_t time;
  uint32_t videoTime, audioTime, readTime, idleReadTime, backgroundReadTime, blitTime;
  uint32_t fillTarget, held;
  uint32_t dataRate;
};

}  // namespace vexa
