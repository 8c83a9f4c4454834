#include "base/clock.h"

namespace vexa {

namespace {

// Beyond this much disagreement with the millisecond timer the counter is taken to have jumped.
constexpr int32_t kDriftLimit = 200;
// A step back smaller than this (as an unsigned difference, above it) is held at the last value.
constexpr uint32_t kBackwardsLimit = 0xC0000000u;

}  // namespace

uint32_t MillisecondClock::Read() {
  std::lock_guard lock(mutex_);
  if (first_) {
    first_ = false;
    uint64_t counter = 0;
    if (source_.QueryPerformanceFrequency(&frequency_) && frequency_ != 0 &&
        source_.QueryPerformanceCounter(&counter)) {
      start_ = counter;
      last_ = 0;
      lastTimer_ = source_.TimeGetTime();
      return 0;
    }
    frequency_ = 0;
    return source_.TimeGetTime();
  }
  if (frequency_ == 0) return source_.TimeGetTime();

  uint64_t counter = 0;
  source_.QueryPerformanceCounter(&counter);
  const uint32_t timer = source_.TimeGetTime();
  const auto elapsed = static_cast<unsigned __int128>(counter - start_) * 1000 / frequency_;
  uint32_t value = static_cast<uint32_t>(elapsed) + correction_;

  const auto drift = static_cast<int32_t>((timer - lastTimer_) - (value - last_));
  if (drift > kDriftLimit || drift < -kDriftLimit) {
    correction_ += static_cast<uint32_t>(drift);
    value += static_cast<uint32_t>(drift);
  }
  if (value - last_ > kBackwardsLimit) return last_;
  lastTimer_ = timer;
  last_ = value;
  return value;
}

}  // namespace vexa
