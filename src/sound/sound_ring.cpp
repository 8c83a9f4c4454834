/*
 * Buffers decoded 16-bit sound in a circular block and passes it to the track's driver.
 * StoreInRing appends at the write position, FeedTrack takes from the read position, and both wrap
 * at ringEnd. Equal positions can mean an empty or a full ring, so ringFilled alone tells them
 * apart and must change with every move of data. AttachRing has to come before the other ring
 * operations, since it sets the block they work in.
 */
#include "sound/sound_ring.h"

#include <algorithm>
#include <cstring>

namespace vexa {

uint32_t RingSizeFor(uint32_t trackBufferSize) {
  // The 64-bit sum cannot wrap: 1000 becomes 1024, while 0xFFFFFF01 becomes 0x100000000 and so
  // yields 0.
  const uint64_t size = (uint64_t{trackBufferSize} + 255) & ~uint64_t{255};
  return size > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(size);
}

uint32_t PrerollBytesFor(uint32_t latencyMs, uint32_t channels, uint32_t deviceRate,
                         uint32_t ringSize) {
  const uint64_t milliseconds = latencyMs < 750 ? 750 - latencyMs : 0;
  // With no latency, stereo at 44100 Hz gives 750 * 2 * 44100 * 2 / 1000 = 132300 bytes.
  const uint64_t bytes = (milliseconds * channels * deviceRate * 2 / 1000) & ~uint64_t{3};
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, ringSize));
}

int32_t EndPhaseFrameFor(uint32_t frameCount, uint32_t rateNumerator, uint32_t rateDenominator) {
  // At 15 frames per second the tail is 45 / 4 = 11 frames, so a movie of 100 frames gives 89. The
  // denominator must not be zero.
  const int64_t tail = int64_t{3} * rateNumerator / (int64_t{4} * rateDenominator);
  return static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{frameCount} - tail, INT32_MIN, INT32_MAX));
}

void AttachRing(SoundTrack* track, uint8_t* block, uint32_t size) {
  track->ringStart = block;
  track->ringSize = size;
  track->ringEnd = block + size;
  EmptyRing(track);
}

void EmptyRing(SoundTrack* track) {
  track->ringWrite = track->ringRead = track->ringStart;
  track->ringFilled = 0;
}

void PrimeRingWithSilence(SoundTrack* track) {
  EmptyRing(track);
  // Needs prerollBytes no larger than the ring. Writing resumes at ringStart, so new sound follows
  // the silence across the wrap.
  track->ringRead = track->ringEnd - track->prerollBytes;
  std::memset(track->ringRead, 0, track->prerollBytes);
  track->ringFilled = track->prerollBytes;
  // An empty preroll leaves the read position at the end: wrap it like any other.
  if (track->ringRead == track->ringEnd) track->ringRead = track->ringStart;
}

namespace {

uint8_t* Advance(const SoundTrack* track, uint8_t* at, uint32_t bytes) {
  const auto offset = static_cast<uint32_t>(at - track->ringStart);
  // The result is never ringEnd, because a position that reaches it becomes ringStart. ringSize
  // must not be zero.
  return track->ringStart + (uint64_t{offset} + bytes) % track->ringSize;
}

}  // namespace

void KeepNewestInRing(SoundTrack* track, uint32_t bytes) {
  if (track->ringSize == 0) return;
  bytes = std::min(bytes, track->ringSize);
  if (track->ringFilled >= bytes) {
    track->ringRead = Advance(track, track->ringRead, track->ringFilled - bytes);
  } else {
    // The silence goes into the free bytes just behind the read position.
    uint32_t gap = bytes - track->ringFilled;
    // Stepping back by gap is done as a step forward by the rest of the ring: with 1024 bytes, 100
    // held and 300 wanted, gap is 200 and the step is 824.
    track->ringRead = Advance(track, track->ringRead, track->ringSize - gap);
    for (uint8_t* at = track->ringRead; gap > 0;) {
      const uint32_t run = std::min(gap, static_cast<uint32_t>(track->ringEnd - at));
      std::memset(at, 0, run);
      gap -= run;
      at = track->ringStart;
    }
  }
  track->ringFilled = bytes;
}

void StoreInRing(SoundTrack* track, const uint8_t* bytes, uint32_t count) {
  if (track->ringSize == 0) return;
  if (count > track->ringSize) {
    bytes += count - track->ringSize;
    count = track->ringSize;
  }
  const uint32_t room = track->ringSize - track->ringFilled;
  if (count > room) {
    // The oldest bytes make way: in a ring of 1024 holding 900, a block of 200 finds room for 124,
    // so 76 are dropped.
    track->ringRead = Advance(track, track->ringRead, count - room);
    track->ringFilled -= count - room;
  }
  track->ringFilled += count;
  const auto before = static_cast<uint32_t>(track->ringEnd - track->ringWrite);
  // A block that ends exactly at ringEnd takes the other branch, where Advance wraps the write
  // position.
  if (before < count) {
    std::memcpy(track->ringWrite, bytes, before);
    std::memcpy(track->ringStart, bytes + before, count - before);
    track->ringWrite = track->ringStart + (count - before);
  } else {
    std::memcpy(track->ringWrite, bytes, count);
    track->ringWrite = Advance(track, track->ringWrite, count);
  }
}

namespace {

// Copies n ring bytes into destination, as 8-bit samples when the device takes those.
void TakeFromRing(SoundTrack* track, uint8_t* destination, uint32_t n) {
  while (n > 0) {
    const uint32_t run = std::min(n, static_cast<uint32_t>(track->ringEnd - track->ringRead));
    if (track->to8Bit) {
      for (uint32_t i = 0; i + 1 < run; i += 2) {
        // Low byte first; -32768 comes out as 0, 0 as 128 and 32767 as 255.
        const auto sample = static_cast<int16_t>(track->ringRead[i] | track->ringRead[i + 1] << 8);
        *destination++ = SampleTo8Bit(sample);
      }
    } else {
      std::memcpy(destination, track->ringRead, run);
      destination += run;
    }
    track->ringRead = Advance(track, track->ringRead, run);
    n -= run;
  }
}

}  // namespace

void FeedTrack(SoundTrack* track, uint32_t currentFrame) {
  const bool beforeEndPhase = static_cast<int64_t>(currentFrame) <= track->endPhaseFrame;
  while (track->Ready(track)) {
    // Before the end phase the ring must hold more than one chunk, so exactly one chunk still
    // waits. Afterwards only an empty ring stops the feeding.
    if (track->ringFilled <= track->chunkSourceBytes &&
        (beforeEndPhase || track->ringFilled == 0)) {
      return;
    }
    uint8_t* destination = nullptr;
    uint32_t size = 0;
    if (!track->GetBuffer(track, &destination, &size)) return;
    uint32_t n = std::min(size * (track->to8Bit ? 2 : 1), track->ringFilled);
    // The mask counts device bytes and n counts ring bytes: an 8-bit stereo frame is 2 device
    // bytes but 4 ring bytes, hence the shift.
    if (beforeEndPhase) n &= track->to8Bit ? track->chunkMask << 1 : track->chunkMask;
    if (track->to8Bit) n &= ~1u;  // whole 16-bit samples only
    // Going round again without consuming anything could repeat forever while the driver stays
    // ready.
    if (n == 0) return;
    track->ringFilled -= n;
    TakeFromRing(track, destination, n);
    track->Commit(track, track->to8Bit ? n / 2 : n);
  }
}

}  // namespace vexa
