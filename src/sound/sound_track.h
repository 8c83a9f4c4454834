// One played sound track: the operations its driver fills in, its ring of decoded sound and the
// values the engine and the driver share.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vexa {

// The 1.0 clock factor, in force unless a sound driver changes it.
inline constexpr uint32_t kUnitClockFactor = 0x10000;

struct AudioDecoder;

// What a driver knows of the movie it plays for: its frame count and playing frame rate (a rate
// with a zero part has no length).
struct MovieLength {
  uint32_t frameCount;
  uint32_t rateNumerator, rateDenominator;
};

// Device bytes of a whole movie's sound, in whole sample frames as the file holds them; all
// ones for a movie without length.
inline uint32_t MovieSoundBytes(const MovieLength* movie, uint32_t bytesPerSecond,
                                uint32_t frameBytes) {
  if (movie == nullptr || movie->rateNumerator == 0 || movie->rateDenominator == 0) {
    return 0xFFFFFFFF;
  }
  const uint64_t bytes =
      uint64_t{movie->frameCount} * movie->rateDenominator * bytesPerSecond / movie->rateNumerator;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes - bytes % frameBytes, 0xFFFFFFFF));
}

struct SoundTrack {
  // The driver's operations, written by its OpenSoundDevice; a driver may leave the last two null.
  // Ready: nonzero when a chunk is accepted now (the destination is then chosen).
  uint32_t (*Ready)(SoundTrack* track);
  // The destination and its size in device bytes; 0 when there is none.
  uint32_t (*GetBuffer)(SoundTrack* track, uint8_t** destination, uint32_t* size);
  // That many device bytes were written at the start of the destination: queue them.
  uint32_t (*Commit)(SoundTrack* track, uint32_t bytes);
  uint32_t (*SetVolume)(SoundTrack* track, uint32_t volume);
  uint32_t (*SetPan)(SoundTrack* track, uint32_t pan);    // 0 left, 0x8000 centre, 0x10000 right
  uint32_t (*Pause)(SoundTrack* track, uint32_t paused);  // returns the paused state
  uint32_t (*SetOn)(SoundTrack* track, uint32_t on);      // returns the resulting on state
  void (*Close)(SoundTrack* track);
  uint32_t (*SetChannelMap)(SoundTrack* track, const uint32_t* channels, uint32_t count);
  uint32_t (*SetChannelVolumes)(SoundTrack* track, const uint32_t* channels,
                                const uint32_t* volumes, uint32_t count);

  // The ring of decoded 16-bit sound (engine).
  uint32_t ringSize;
  uint8_t* ringStart;  // null: the track has no sound
  uint8_t* ringEnd;
  uint8_t* ringWrite;
  uint8_t* ringRead;
  AudioDecoder* decoder;
  uint32_t ringFilled;
  uint32_t to8Bit;        // the device takes 8-bit samples
  int32_t endPhaseFrame;  // the last frame before the final 0.75 s
  uint32_t prerollBytes;  // silence put in front of the sound when it restarts

  // Shared with the driver.
  uint32_t chunkSourceBytes;  // ring bytes that fill one device chunk (driver)
  uint32_t chunkMask;         // chunk sizes before the end phase; all ones when the driver sets 0
  uint32_t underrun;          // the device ran dry (driver sets, engine clears)
  uint32_t deviceOn;
  uint32_t latencyMs;
  uint32_t clockFactor;  // 16.16 rate factor of the frame clock

  void* driverData;  // the driver's own state, made by its open and released by its Close
};

// Opens the device for a track: zero-fills the record, then fills the operations and the
// driver's fields. Nonzero on success.
using OpenSoundDeviceFn = int (*)(SoundTrack* track, uint32_t sampleRate, uint32_t bits,
                                  uint32_t channels, uint32_t movieFlags, const MovieLength* movie);
// Returns a driver's OpenSoundDevice, or null when it cannot work on this machine.
using SoundDriverProvider = OpenSoundDeviceFn (*)(void* argument);

}  // namespace vexa
