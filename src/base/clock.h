// A millisecond clock: milliseconds from the performance counter, kept in step with the
// millisecond timer and never running backwards.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/time_source.h"

namespace vexa {

class MillisecondClock {
 public:
  explicit MillisecondClock(TimeSource& source) : source_(source) {}
  // 0 at the first call (the millisecond timer's reading when there is no performance counter).
  uint32_t Read();

 private:
  TimeSource& source_;
  // Read from the player's, the sound and the reading thread.
  std::mutex mutex_;
  bool first_ = true;
  uint64_t frequency_ = 0;
  uint64_t start_ = 0;
  uint32_t last_ = 0;
  uint32_t lastTimer_ = 0;
  uint32_t correction_ = 0;
};

}  // namespace vexa
