// The time sources a clock is built on: the high-resolution performance counter, the multimedia
// millisecond timer and sleeping. The platform backends provide them.
#pragma once

#include <cstdint>

namespace vexa {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Ticks per second of the performance counter; false when there is no such counter.
  virtual bool QueryPerformanceFrequency(uint64_t* frequency) = 0;
  virtual bool QueryPerformanceCounter(uint64_t* counter) = 0;
  // Milliseconds since some fixed start, wrapping at 2^32.
  virtual uint32_t TimeGetTime() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
};

}  // namespace vexa
