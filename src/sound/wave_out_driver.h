// The sound driver on the waveOut service: 16 device buffers of a sixteenth of a second each in
// one block, prebuffered to half a second before the device starts, and polled for completion.
#pragma once

#include <cstdint>

#include "platform/wave_out.h"
#include "sound/sound_track.h"

namespace vexa {

inline constexpr uint32_t kWaveOutBuffers = 16;

// The driver's part of a track.
struct WaveOutTrack {
  uint32_t sampleRate, bitsPerSample, channelCount;
  uint32_t volume;     // 0..0x7FFF
  uint32_t pan;        // 0..0x10000
  uint32_t levelsSet;  // volume or pan was set: a device opened again gets them too
  uint32_t started;
  uint32_t paused;
  int32_t fillIndex;   // the buffer Ready chose, -1 for none
  int32_t lastQueued;  // the buffer committed last, -1 after a reset
  uint32_t bytesQueued;
  uint32_t startThreshold;
  uint32_t movieBytes;
  uint32_t bufferBytes;
  platform::WaveOutDevice* waveOutHandle;
  platform::WaveHeader** headers;
  uint8_t* bufferMemory;  // the buffers, then the header pointers, then the headers
};

inline WaveOutTrack* WaveOutState(SoundTrack* track) {
  return static_cast<WaveOutTrack*>(track->driverData);
}

// The provider: always this driver's open (the argument is not used).
OpenSoundDeviceFn WaveOutProvider(void* argument);

}  // namespace vexa
