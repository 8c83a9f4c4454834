// The engine's one clock: milliseconds from the performance counter, kept in step with the
// millisecond timer and never running backwards.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace vexa {

class MillisecondClock {
 public:
  explicit MillisecondClock(platform::Clock& source) : source_(source) {}
  // 0 at the first call (the millisecond timer's reading when there is no performance counter).
  uint32_t Read();

 private:
  platform::Clock& source_;
  // Read from the player's, the sound and the reading thread.
  std::mutex mutex_;
  bool first_ = true;
  uint64_t frequency_ = 0;
  uint64_t start_ = 0;
  uint32_t last_ = 0;
  uint32_t lastTimer_ = 0;
  uint32_t correction_ = 0;
};

// The engine-wide clock on the platform's time sources.
uint32_t ReadMilliseconds();

}  // namespace vexa
