// The waveOut service: a stream of PCM buffers on the default output, each handed back by the
// device as done once it has been played. Completion is seen by polling the done flag, which the
// device sets from its own thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wave_format.h"

namespace vexa::platform {

inline constexpr uint32_t kWaveHeaderDone = 0x01;
inline constexpr uint32_t kWaveHeaderPrepared = 0x02;
inline constexpr uint32_t kWaveHeaderInQueue = 0x10;

struct WaveHeader {
  uint8_t* data = nullptr;
  uint32_t length = 0;  // bytes to play
  std::atomic<uint32_t> flags{0};
  // The device's own: the next queued header and the bytes of this one it has played.
  WaveHeader* next = nullptr;
  uint32_t played = 0;
};

class WaveOutDevice {
 public:
  // Each returns false when refused.
  virtual bool PrepareHeader(WaveHeader* header) = 0;
  // Refused while the header is queued.
  virtual bool UnprepareHeader(WaveHeader* header) = 0;
  // Queues a prepared header after the others; playing starts at once unless paused.
  virtual bool Write(WaveHeader* header) = 0;
  virtual bool Pause() = 0;
  virtual bool Restart() = 0;
  // Stops, and hands every queued header back as done.
  virtual bool Reset() = 0;
  // The left level (0..0xFFFF) in the low 16 bits, the right one in the high 16 bits.
  virtual bool SetVolume(uint32_t levels) = 0;
  // Refused while headers are queued; the device is gone after a close that succeeds.
  virtual bool Close() = 0;

 protected:
  ~WaveOutDevice() = default;
};

class WaveOut {
 public:
  virtual ~WaveOut() = default;
  // Opens the default output for the format without a callback; null when it is refused or
  // there is no output.
  virtual WaveOutDevice* Open(const WaveFormat& format) = 0;
};

}  // namespace vexa::platform
