/*
 * Turns the movie's running counters into two records, one for the whole run and one for a window
 * of recent frames. Both calls bring the pending time up to date first, then clear the record and
 * fill it. The window's times are differences between two entries of the history rings, and its
 * data rate comes from the frame index.
 */
#include "engine/statistics.h"

#include <cstring>

#include "engine/frame_cycle.h"
#include "platform/milliseconds.h"

namespace vexa {

void FillSummary(Movie* movie, PlaybackSummary* summary) {
  if (movie == nullptr || summary == nullptr) return;
  AccountPendingTime(movie);
  const Movie& m = *movie;
  const InputService& input = m.input;
  std::memset(summary, 0, sizeof(*summary));
  PlaybackSummary& s = *summary;
  s.width = m.width;
  s.height = m.height;
  s.playbackTime = ReadMilliseconds() - m.playbackStart;
  s.fileRateNumerator = m.fileRateNumerator;
  s.fileRateDenominator = m.fileRateDenominator;
  s.playedRateNumerator = m.rateNumerator;
  s.playedRateDenominator = m.rateDenominator;
  s.openTime = m.openTime;
  s.frameCount = m.frameCount;
  s.framesPlayed = m.framesDecoded;
  s.skippedBlits = m.skippedCopies;
  s.soundSkips = m.soundSkips;
  s.blitTime = m.blitTime;
  s.readTime = input.readTime;
  s.videoTime = m.videoTime;
  s.audioTime = m.audioTime;
  s.idleReadTime = input.idleReadTime;
  s.backgroundReadTime = input.backgroundReadTime;
  // The extra millisecond keeps the division defined before any device time has passed: 3,000,000
  // bytes in 1,999 ms give 1,500,000.
  s.deviceSpeed =
      static_cast<uint32_t>(uint64_t{input.bytesRead} * 1000 / (uint64_t{input.deviceTime} + 1));
  s.slowestTime = m.slowestTime;
  s.secondSlowestTime = m.secondSlowestTime;
  s.slowestFrame = m.slowestFrame;
  s.secondSlowestFrame = m.secondSlowestFrame;
  // Frame data may start up to 8 bytes past sizeField (it counts the size less 8).
  const uint32_t firstFrame = m.frameIndex.Offset(0);
  const uint64_t dataBytes = m.sizeField > firstFrame ? m.sizeField - firstFrame : 0;
  // Bytes per frame times frames per second, multiplied first to keep precision: 3,000,000 bytes
  // in 300 frames at 30/1 give 300,000.
  s.averageDataRate = static_cast<uint32_t>(dataBytes * m.fileRateNumerator /
                                            (uint64_t{m.frameCount} * m.fileRateDenominator));
  s.averageFrameSize = static_cast<uint32_t>(dataBytes / m.frameCount);
  s.memoryUsed = m.memoryUsed;
  s.inputMemory = input.bufferSize;
  s.highestInputMemory = input.highestHeld;
  s.peakDataRate = m.peakRate;
  s.peakDataFrame = m.peakFrame + 1;
}

void GetRunningStats(Movie* movie, RunningStats* record, uint32_t window) {
  if (movie == nullptr || record == nullptr) return;
  AccountPendingTime(movie);
  const Movie& m = *movie;
  // With wholeFps 30, a window of 0 or 30 becomes 29, the oldest entry read from a ring. Early in
  // the movie the window shrinks to the frames played: at frame 10 it is 9.
  uint32_t n = window == 0 || window >= m.wholeFps ? m.wholeFps - 1 : window;
  if (n > m.currentFrame) n = m.currentFrame - 1;
  if (n == 0) n = 1;
  if (n >= m.wholeFps) n = m.wholeFps - 1;  // a one-entry ring has no earlier entry
  auto span = [&m, n](int ring) {
    return n == 0 ? 0 : m.historyRings[ring][0] - m.historyRings[ring][n];
  };
  std::memset(record, 0, sizeof(*record));
  record->frame = m.reportedFrame;
  record->rateNumerator = m.rateNumerator;
  record->rateDenominator = m.rateDenominator;
  record->frames = n;
  // An empty span is reported as 1 ms, so the record's time can be divided by.
  record->time = span(0) == 0 ? 1 : span(0);
  record->audioTime = span(1);
  record->videoTime = span(2);
  record->blitTime = span(3);
  record->readTime = span(4);
  record->idleReadTime = span(5);
  record->backgroundReadTime = span(6);
  record->fillTarget = m.input.fillTarget;
  record->held = m.input.held;
  // Past the last frame the index has one closing entry, number frameCount, so the lookup stops
  // there.
  const uint32_t frame = m.currentFrame < m.frameCount ? m.currentFrame : m.frameCount;
  if (n != 0 && frame >= n) {
    const uint32_t bytes = m.frameIndex.Entry(frame) - m.frameIndex.Entry(frame - n);
    record->dataRate = static_cast<uint32_t>(uint64_t{bytes} * m.fileRateNumerator /
                                             (uint64_t{m.fileRateDenominator} * n));
  }
}

}  // namespace vexa
