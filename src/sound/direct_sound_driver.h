// The sound driver on DirectSound: each track plays from a looping secondary buffer of 600 ms
// that the feeder refills in place behind the play cursor. The library is loaded at run time,
// so a machine without it has no driver from here.
#pragma once

#include <array>
#include <cstdint>

#include "platform/direct_sound.h"
#include "sound/sound_track.h"

namespace vexa {

// Attenuations in hundredths of a decibel: entry 0 is -10000, entry i is 2000 log10(i / 127).
const std::array<int16_t, 128>& DecibelTable();

// The driver's part of a track.
struct DirectSoundTrack {
  uint32_t sampleRate, bitsPerSample, channelCount;
  platform::DirectSoundBuffer* soundBuffer;
  uint32_t bufferSize;  // 600 ms, whole 1024-byte units
  uint32_t unitBytes;   // 50 ms, whole 256-byte units
  uint32_t frequency, bits, channels;
  uint32_t volume;  // 0..0x7FFF
  uint32_t pan;     // 0..0x10000
  uint32_t playing;
  uint32_t paused;
  uint32_t writePos;  // where the next chunk goes
  uint32_t grant;     // bytes the feeder may still write at writePos
  uint32_t initialGrant;
  uint32_t lastWriteCursor, lastPlayCursor;
  uint32_t resyncThreshold;
  uint32_t lastCheckMs;
  uint32_t maxGapMs;
  struct {
    void* address;
    uint32_t bytes;
  } lockedParts[2];
  uint32_t channelMapCount;
  uint32_t channelMap[8];
  uint32_t channelVolumeCount;
  uint32_t channelVolumeIds[8];
  int32_t channelVolumes[8];
};

inline DirectSoundTrack* DirectSoundState(SoundTrack* track) {
  return static_cast<DirectSoundTrack*>(track->driverData);
}

// The provider: the argument is a DirectSound object to use as it is, or null for one of the
// driver's own. Null when DirectSound cannot be set up.
OpenSoundDeviceFn DirectSoundProvider(void* argument);

}  // namespace vexa
