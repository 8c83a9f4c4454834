// A track's ring of decoded 16-bit sound and the feeding of its driver from it.
#pragma once

#include <cstdint>

#include "sound/sound_track.h"

namespace vexa {

// Ring size for a track's buffer size: rounded up to a multiple of 256 (0 when that overflows).
uint32_t RingSizeFor(uint32_t trackBufferSize);
// Silence put before restarted sound: 750 ms less the driver's latency, whole 4-byte frames,
// at most the ring.
uint32_t PrerollBytesFor(uint32_t latencyMs, uint32_t channels, uint32_t deviceRate,
                         uint32_t ringSize);
// frameCount less 0.75 s of frames at the file's rate; negative for a movie shorter than that.
int32_t EndPhaseFrameFor(uint32_t frameCount, uint32_t rateNumerator, uint32_t rateDenominator);

// Points the ring at its block and empties it.
void AttachRing(SoundTrack* track, uint8_t* block, uint32_t size);
void EmptyRing(SoundTrack* track);
// Empties the ring and fills it with prerollBytes of silence ending at the ring's end.
void PrimeRingWithSilence(SoundTrack* track);
// Keeps the newest bytes (at most the ring) and drops the rest; when fewer are held, silence in
// front makes up the difference.
void KeepNewestInRing(SoundTrack* track, uint32_t bytes);
// Appends bytes, dropping the oldest when the ring would overflow (a block larger than the whole
// ring keeps its newest ringSize bytes).
void StoreInRing(SoundTrack* track, const uint8_t* bytes, uint32_t count);

// Moves ring data into the driver's chunks while it is ready. Before the end phase
// (currentFrame <= endPhaseFrame) only whole chunks go; after it the rest goes too.
void FeedTrack(SoundTrack* track, uint32_t currentFrame);

// A 16-bit sample as an 8-bit device takes it: the high byte plus 128.
inline uint8_t SampleTo8Bit(int16_t sample) {
  return static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) + 128);
}

}  // namespace vexa
