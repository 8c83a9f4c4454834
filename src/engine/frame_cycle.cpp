/*
 * Steps a movie through its frames: GotoFrame points at a frame's packet, DecodeFrame splits it
 * and decodes sound and picture, and ShouldWait holds the caller until the next one is due. The
 * clock is timingBase with timingBaseFrames; a timingBase of 0 makes it start afresh at its next
 * use, which is how a jump to frame 1 and the end of a pause reset it. Sound is fed at several
 * points of the round, so that a slow read or decode does not starve the tracks.
 */
#include "engine/frame_cycle.h"

#include <atomic>
#include <cstring>

#include "engine/movie_sound.h"
#include "platform/milliseconds.h"
#include "video/video_frame.h"

namespace vexa {

namespace {

bool HasTracks(const Movie& movie) {
  return movie.playedTrackCount != 0;
}

// Counts the newest picture as the first frame after the base, so the following one is due a full
// period later: with framesDecoded 1 the base count is 0 and Target works on 1 frame, 40 ms at 25
// fps.
void StartClockIfNeeded(Movie& movie) {
  if (movie.timingBase != 0) return;
  movie.timingBase = ReadMilliseconds();
  movie.timingBaseFrames = movie.framesDecoded - 1;
}

// Milliseconds from the clock's base to the next frame, and from the base to now.
uint32_t Target(const Movie& movie) {
  const uint32_t product =
      (movie.framesDecoded - movie.timingBaseFrames) * 1000u * movie.rateDenominator;
  const uint64_t target = uint64_t{product} / movie.rateNumerator;
  // The clock factor is 16.16 fixed point, so 65536 leaves the target unchanged. Record 0 can be
  // read in a silent movie too, because at least one is allocated.
  return static_cast<uint32_t>(target * movie.soundTracks[0].clockFactor / 65536);
}

void AccountBlitTime(Movie& movie, uint32_t now) {
  if (movie.decodeEnd == 0) return;
  movie.blitTime += now - movie.decodeEnd;
  movie.decodeEnd = 0;
}

}  // namespace

bool DecodePicture(Movie* movie, uint32_t idx, const TrackPacket& video) {
  Movie& m = *movie;
  // The two pictures take turns as reference and target. In a movie of key frames alone both
  // pointers name one buffer, and the turn changes no address.
  const uint32_t spare = 1 - m.currentPicture;
  // A damaged frame keeps what it could not decode from the reference and playback goes on.
  const bool clean = DecodeVideoFrame(
      m.pictureBuffers[spare], m.pictureBuffers[m.currentPicture], m.alphaBuffers[spare],
      m.alphaBuffers[m.currentPicture], m.changedMap, m.sameBlocks, m.decodedWidth, m.decodedHeight,
      m.lumaWidth, m.lumaHeight, video.data, video.length, m.frameIndex.IsKeyFrame(idx) ? 1 : 0,
      m.decoderBuffers, m.flags, m.videoFlags);
  m.currentPicture = spare;
  return clean;
}

void AccountPendingTime(Movie* movie) {
  const uint32_t now = ReadMilliseconds();
  AccountBlitTime(*movie, now);
  if (movie->slowStart == 0) return;
  const uint32_t t = now - movie->slowStart;
  movie->slowStart = 0;
  // Times of 40, 25 and 60 ms leave 60 as the slowest and 40 as the second. They are charged to
  // reportedFrame, since GotoFrame may already have moved currentFrame on.
  if (t > movie->slowestTime) {
    movie->secondSlowestTime = movie->slowestTime;
    movie->secondSlowestFrame = movie->slowestFrame;
    movie->slowestTime = t;
    movie->slowestFrame = movie->reportedFrame;
  } else if (t > movie->secondSlowestTime) {
    movie->secondSlowestTime = t;
    movie->secondSlowestFrame = movie->reportedFrame;
  }
}

bool ReadWhileIdle(Movie* movie) {
  InputService& input = movie->input;
  // Tries the lock instead of waiting for it, so playback is not held up behind the reading
  // thread. Callers test IsStreaming first, as a memory source has no input operations.
  if (!input.lockTry(&input)) return false;
  input.backgroundStep(&input);
  input.lockRelease(&input);
  return true;
}

int ShouldWait(Movie* movie) {
  if (movie == nullptr) return 0;
  Movie& m = *movie;
  if ((m.framesDecoded == 0 && m.paused == 0) || m.halted != 0) return 0;
  StartClockIfNeeded(m);
  if (HasTracks(m)) FeedSound(movie);
  AccountPendingTime(movie);
  if (m.paused == 0 && !(HasTracks(m) && m.soundRunning == 0)) {
    if (m.rateNumerator == 0) return 0;
    const uint32_t now = ReadMilliseconds();
    const uint32_t target = Target(m);
    // Signed, because lagCredit can move the result before the base: -20 then means early, where
    // an unsigned value would look very late.
    const auto elapsed = static_cast<int32_t>(now - m.lagCredit - m.timingBase);
    if (int64_t{elapsed} >= int64_t{target}) {
      const auto behind = static_cast<uint32_t>(int64_t{elapsed} - target);
      if (behind > m.lateLimit) {
        if (!HasTracks(m)) {
          // A video without sound never races to catch up.
          m.timingBase = now;
          m.timingBaseFrames = m.framesDecoded - 1;
        } else {
          // Forgive the lag at once and take it back over about a second of frames.
          m.lagCredit = behind;
          m.lagStep = static_cast<uint32_t>(uint64_t{behind} * m.rateDenominator / m.rateNumerator);
        }
      }
      // Runs for the frame that set the credit too: 300 ms behind at 30 fps gives a step of 10, so
      // the credit leaves this call as 290.
      m.lagCredit = m.lagCredit < m.lagStep ? 0 : m.lagCredit - m.lagStep;
      return 0;
    }
  }
  if (IsStreaming(m)) ReadWhileIdle(movie);
  return 1;
}

int DecodeFrame(Movie* movie) {
  if (movie == nullptr) return 0;
  Movie& m = *movie;
  if (m.lastDecodedFrame == m.currentFrame) return 0;
  InputService& input = m.input;
  input.busy = 1;
  const uint32_t t0 = ReadMilliseconds();
  m.frameStart = t0;

  const uint32_t values[7] = {t0,
                              m.audioTime,
                              m.videoTime,
                              m.blitTime,
                              input.readTime,
                              input.idleReadTime.load(),
                              input.backgroundReadTime.load()};
  // The newest value goes first, so the last entry is about a second old. wholeFps has to be at
  // least 1, or the length to move would wrap.
  for (int r = 0; r < 7; ++r) {
    uint32_t* ring = m.historyRings[r];
    std::memmove(ring + 1, ring, (m.wholeFps - 1) * sizeof(uint32_t));
    ring[0] = values[r];
  }
  if (m.playbackStart == 0) {
    if (m.wholeFps > 1) {
      m.historyRings[0][1] = t0 - 1000 * m.fileRateDenominator / m.fileRateNumerator;
    }
    input.idleReadTime = 0;
    input.backgroundReadTime = 0;
    m.playbackStart = t0;
  } else if (HasTracks(m)) {
    FeedSound(movie);
  }
  m.slowStart = t0;

  // A failed read latches the halt. Returning before lastDecodedFrame is set makes a repeated call
  // report the halt again instead of 0.
  if (input.failed != 0) m.halted = 1;
  if (m.halted != 0) {
    input.busy = 0;
    return 1;
  }

  // A frame whose packets run past its end is left out whole: the last picture stays.
  TrackPacket video;
  const bool walked = WalkFrame(m.framePacket, m.framePacketLength, m.trackCount, m.trackPackets,
                                &video) == nullptr;
  const bool soundClean = walked && DecodeFrameAudio(movie, m.trackPackets);
  const uint32_t t1 = ReadMilliseconds();

  if (m.keepChangedMap == 0) std::memset(m.changedMap, 0, m.changedMapCount);
  if (IsStreaming(m) && input.reading == 0 && FillLevel(input) < 75) {
    if (!ReadWhileIdle(movie) && (m.flags & MOVIE_NO_READ_THREAD) == 0) input.yield();
  }
  const bool clean = walked && DecodePicture(movie, m.currentFrame - 1, video);
  // With no zero left in the map, the next copy converts the whole picture. This has to follow the
  // clearing of the map above.
  if (m.seekPending != 0) {
    std::memset(m.changedMap, 1, m.changedMapCount);
    m.seekPending = 0;
  }
  m.frameDamaged = clean && soundClean ? 0 : 1;

  if (HasTracks(m)) FeedSound(movie);
  m.framesDecoded += 1;
  m.changedRectCount = -1;
  StartClockIfNeeded(m);
  const uint32_t t2 = ReadMilliseconds();
  m.decodeEnd = t2;
  m.audioTime += t1 - t0;
  m.videoTime += t2 - t1;
  m.lastDecodedFrame = m.currentFrame;
  m.reportedFrame = m.currentFrame;
  input.busy = 0;
  return 0;
}

void AdvanceFrame(Movie* movie) {
  if (movie == nullptr) return;
  if (HasTracks(*movie)) CheckSoundUnderrun(movie);
  movie->input.busy = 1;
  if (HasTracks(*movie)) FeedSound(movie);
  AccountBlitTime(*movie, ReadMilliseconds());
  GotoFrame(movie, movie->currentFrame >= movie->frameCount ? 1 : movie->currentFrame + 1);
  movie->input.busy = 0;
}

void LoadFramePacket(Movie* movie, uint32_t idx) {
  Movie& m = *movie;
  const uint32_t start = m.frameIndex.Offset(idx);
  const uint32_t length = m.frameIndex.Offset(idx + 1) - start;
  if (m.memoryData != nullptr) {
    // memoryData starts at the first frame, not at the start of the file: with offsets 1000 and
    // 1600 the second frame is at 600.
    const uint32_t at = start - m.frameIndex.Offset(0);
    m.framePacket = m.memoryData + at;
    // A frame the preload did not get halts the movie as a short read does.
    if (uint64_t{at} + length > m.memoryBytes) m.input.failed = 1;
  } else {
    // A short read leaves the rest of the packet stale; the next decode halts on it.
    m.input.readBuffered(&m.input, idx + 1, start, m.packetBuffer, length);
    m.framePacket = m.packetBuffer;
  }
  m.framePacketLength = length;
}

void GotoFrame(Movie* movie, uint32_t n) {
  if (movie == nullptr) return;
  Movie& m = *movie;
  uint32_t idx = n == 0 ? 0 : n - 1;
  if (idx >= m.frameCount) idx = m.frameCount - 1;
  if (HasTracks(m)) FeedSound(movie);
  m.reportedFrame = m.currentFrame;
  if (idx == 0) {
    if (m.soundRunning != 0) RestartSoundFromTheStart(movie);
    m.timingBase = 0;
    m.lagCredit = 0;
  }
  LoadFramePacket(movie, idx);
  if (HasTracks(m)) FeedSound(movie);
  // The sound thread reads the frame number while it feeds.
  std::atomic_ref<uint32_t>(m.currentFrame).store(idx + 1, std::memory_order_relaxed);
}

uint32_t PauseMovie(Movie* movie, uint32_t value) {
  if (movie == nullptr) return 0;
  AccountPendingTime(movie);
  // On resuming, the clock restarts, so the length of the pause does not count as lateness.
  if (value == 0 && movie->paused != 0) {
    movie->timingBase = 0;
    movie->lagCredit = 0;
  }
  movie->paused = value;
  PauseSoundTracks(movie, value);
  if (movie->framesDecoded != 0 && HasTracks(*movie)) FeedSound(movie);
  return movie->paused;
}

}  // namespace vexa
