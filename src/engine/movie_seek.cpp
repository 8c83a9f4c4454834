#include "engine/movie_seek.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/frame_cycle.h"
#include "engine/movie_sound.h"
#include "platform/milliseconds.h"
#include "sound/sound_ring.h"
#include "video/video_frame.h"

namespace vexa {

namespace {

// How many frames before the target carry the sound a restart puts in front of it: the preroll
// of the track that needs most, in frames at the file's rate, with a frame to spare on each side
// and one more whose decode only brings the decoder's crossfade in step.
uint32_t SoundLookback(const Movie& m) {
  uint64_t frames = 0;
  for (uint32_t j = 0; j < m.playedTrackCount; ++j) {
    const uint32_t format = LoadLE32(m.trackFormats + uint64_t{4} * m.playedTracks[j]);
    const uint64_t bytesPerSecond =
        uint64_t{2} * ((format & TRACK_STEREO) ? 2 : 1) * (format & TRACK_RATE);
    if (bytesPerSecond == 0) continue;
    const uint64_t perFrame = bytesPerSecond * m.fileRateDenominator;
    const uint64_t need = uint64_t{m.soundTracks[j].prerollBytes} * m.fileRateNumerator;
    frames = std::max(frames, (need + perFrame - 1) / perFrame);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(frames + 3, UINT32_MAX));
}

// The pictures as open leaves them, for a decode from the start of a file without key frames.
void ClearPictures(Movie& m) {
  const size_t luma = size_t{m.lumaWidth} * m.lumaHeight;
  for (int b = 0; b < 2; ++b) {
    std::memset(m.pictureBuffers[b], 0, luma + luma / 2);
    if (m.alphaBuffers[b] != nullptr) std::memset(m.alphaBuffers[b], 0, luma);
  }
  std::memset(m.sameBlocks, 0, SameBlocksBytes(m.lumaWidth, m.lumaHeight));
}

// Loads frame idx and decodes what is asked of it, without showing it. False when the frame
// could not be read.
bool DecodeUnseen(Movie* movie, uint32_t idx, bool picture, bool sound) {
  Movie& m = *movie;
  LoadFramePacket(movie, idx);
  if (m.input.failed != 0) return false;
  TrackPacket video;
  if (WalkFrame(m.framePacket, m.framePacketLength, m.trackCount, m.trackPackets, &video) !=
      nullptr) {
    return true;  // a damaged frame keeps the last picture, as it does in playback
  }
  if (sound) DecodeFrameAudio(movie, m.trackPackets);
  if (picture) DecodePicture(movie, idx, video);
  return true;
}

}  // namespace

uint32_t SeekMovie(Movie* movie, uint32_t n) {
  if (movie == nullptr || movie->halted != 0) return 0;
  Movie& m = *movie;
  const uint32_t idx = std::clamp<uint32_t>(n, 1, m.frameCount) - 1;
  AccountPendingTime(movie);
  m.input.busy = 1;
  const uint32_t t0 = ReadMilliseconds();

  // Pictures: from the key frame at or before the target, or on from the picture on hand when
  // it lies between the two, since it is then what decoding from the key frame would give.
  const uint32_t key = KeyFrameAtOrBefore(m.frameIndex, idx);
  uint32_t first = key;
  const uint32_t onHand = m.lastDecodedFrame;  // 1-based; 0 for none
  bool cleared = false;
  if (onHand != 0 && onHand - 1 >= key && onHand - 1 < idx) {
    first = onHand;
  } else if (!m.frameIndex.IsKeyFrame(key)) {
    ClearPictures(m);
    cleared = true;
  }

  // Sound: the rings restart with the sound of the frames before the target, which a file
  // carries ahead of their pictures by the silence a restart would otherwise play. Frame 1
  // carries that lead itself, so it starts with empty rings as a loop does.
  const bool restartSound = m.playedTrackCount != 0 && m.soundRunning != 0;
  uint32_t soundFrom = idx;
  if (restartSound) {
    LockClient(&m.soundClient);
    SetSoundOn(movie, 0);
    for (uint32_t j = 0; j < m.playedTrackCount; ++j) EmptyRing(&m.soundTracks[j]);
    const uint32_t lookback = SoundLookback(m);
    soundFrom = idx > lookback ? idx - lookback : 0;
  }
  bool decoded = false;
  for (uint32_t i = std::min(first, soundFrom); i < idx; ++i) {
    if (!DecodeUnseen(movie, i, i >= first, i >= soundFrom)) break;
    decoded = decoded || i >= first;
  }
  if (restartSound) {
    if (idx != 0) {
      for (uint32_t j = 0; j < m.playedTrackCount; ++j) {
        KeepNewestInRing(&m.soundTracks[j], m.soundTracks[j].prerollBytes);
      }
    }
    SetSoundOn(movie, 1);
    UnlockClient(&m.soundClient);
  }
  // The frame the picture now holds, which the target's decode must not take for itself.
  if (decoded) {
    m.lastDecodedFrame = idx;
  } else if (cleared || onHand == idx + 1) {
    m.lastDecodedFrame = 0;
  }

  LoadFramePacket(movie, idx);
  // The sound thread reads the frame number while it feeds.
  std::atomic_ref<uint32_t>(m.currentFrame).store(idx + 1, std::memory_order_relaxed);
  m.seekPending = 1;
  m.keepChangedMap = 0;
  m.consecutiveSkips = 0;
  m.lagCredit = 0;
  // The target is due now, as the restarted sound is.
  const uint32_t now = ReadMilliseconds();
  m.timingBase = now;
  m.timingBaseFrames = m.framesDecoded;
  m.videoTime += now - t0;
  if (m.playedTrackCount != 0) FeedSound(movie);
  m.input.busy = 0;
  return idx + 1;
}

uint32_t MoviePosition(const Movie* movie) {
  if (movie == nullptr) return 0;
  if (movie->seekPending != 0 || movie->lastDecodedFrame == 0) return movie->currentFrame;
  return movie->lastDecodedFrame;
}

}  // namespace vexa
