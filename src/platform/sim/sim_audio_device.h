// A sound device that plays queued bytes at its byte rate as a clock runs, and notices when it
// runs dry.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace vexa::platform::sim {

class SimAudioDevice {
 public:
  SimAudioDevice(Clock& clock, uint32_t bytesPerSecond, uint32_t capacity);

  // Bytes still queued, after playing what the time since the last look allows.
  uint32_t Queued();
  uint32_t Room() { return capacity_ - Queued(); }
  // Queues up to the room left; returns the bytes taken.
  uint32_t Queue(uint32_t bytes);
  void SetPlaying(bool playing);
  // Drops everything queued.
  void Reset();
  // True once after the device ran out of queued sound while playing.
  bool TakeUnderrun();
  uint64_t played() const { return played_; }

 private:
  void Update();

  std::mutex mutex_;
  Clock& clock_;
  const uint32_t bytesPerSecond_;
  const uint32_t capacity_;
  uint32_t lastMs_;
  uint64_t owed_ = 0;  // byte-milliseconds of playing time not yet turned into whole bytes
  uint32_t queued_ = 0;
  uint64_t played_ = 0;
  bool playing_ = false;
  bool hadSound_ = false;  // something was queued since the device last ran dry or was reset
  bool underrun_ = false;
};

}  // namespace vexa::platform::sim
