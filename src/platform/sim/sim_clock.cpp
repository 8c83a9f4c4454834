/*
 * Derives the performance counter, the millisecond timer and the time of day from one count of
 * microseconds, which Sleep and Advance move forward without waiting. The counter and the timer
 * each add an offset of their own, so one can jump while the other runs on; the time of day
 * ignores both offsets.
 */
#include "platform/sim/sim_backend.h"

namespace vexa::platform::sim {

bool SimClock::QueryPerformanceFrequency(uint64_t* frequency) {
  std::lock_guard lock(mutex_);
  *frequency = counter_present_ ? frequency_ : 0;
  return counter_present_;
}

bool SimClock::QueryPerformanceCounter(uint64_t* counter) {
  std::lock_guard lock(mutex_);
  if (!counter_present_) return false;
  // After 2.5 s at a frequency of 3000000 this is 2500000 * 3000000 / 1000000 = 7500000 ticks. The
  // product is held in 128 bits because it can outgrow 64.
  const auto ticks = static_cast<unsigned __int128>(now_us_) * frequency_ / 1000000;
  *counter = static_cast<uint64_t>(ticks) + static_cast<uint64_t>(counter_jump_);
  return true;
}

uint32_t SimClock::TimeGetTime() {
  std::lock_guard lock(mutex_);
  // A negative jump wraps in 64 bits and still comes out right in the sum. The cast makes the
  // timer wrap after 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(now_us_ / 1000 + static_cast<uint64_t>(timer_jump_));
}

void SimClock::Sleep(uint32_t milliseconds) {
  Advance(uint64_t{milliseconds} * 1000);
}

void SimClock::GetLocalTime(LocalTime* time) {
  std::lock_guard lock(mutex_);
  // Milliseconds since midnight, with the clock's zero at midnight: 90061001 ms leaves 3661001,
  // which is 01:01:01.001.
  const uint64_t ms = now_us_ / 1000 % 86400000;
  *time = {year_, month_, 0, day_, static_cast<uint16_t>(ms / 3600000),
           static_cast<uint16_t>(ms / 60000 % 60), static_cast<uint16_t>(ms / 1000 % 60),
           static_cast<uint16_t>(ms % 1000)};
}

void SimClock::SetLocalDate(uint16_t year, uint16_t month, uint16_t day) {
  std::lock_guard lock(mutex_);
  year_ = year;
  month_ = month;
  day_ = day;
}

void SimClock::Advance(uint64_t microseconds) {
  void (*listener)(void*, uint64_t);
  void* context;
  uint64_t now;
  {
    std::lock_guard lock(mutex_);
    now_us_ += microseconds;
    now = now_us_;
    listener = listener_;
    context = listenerContext_;
  }
  // Called with the lock released, as the listener may read the clock. SimSound also reads the
  // clock while it holds its own lock, so keeping this one across the call could deadlock two
  // threads.
  if (listener != nullptr) listener(context, now);
}

uint64_t SimClock::NowMicroseconds() {
  std::lock_guard lock(mutex_);
  return now_us_;
}

void SimClock::SetAdvanceListener(void (*listener)(void*, uint64_t), void* context) {
  std::lock_guard lock(mutex_);
  listener_ = listener;
  listenerContext_ = context;
}

void SimClock::SetPerformanceCounter(bool present, uint64_t frequency) {
  std::lock_guard lock(mutex_);
  counter_present_ = present;
  frequency_ = frequency;
}

void SimClock::JumpPerformanceCounter(int64_t ticks) {
  std::lock_guard lock(mutex_);
  counter_jump_ += ticks;
}

void SimClock::JumpTimeGetTime(int64_t milliseconds) {
  std::lock_guard lock(mutex_);
  timer_jump_ += milliseconds;
}

void SimClock::Reset() {
  std::lock_guard lock(mutex_);
  now_us_ = 0;
  counter_present_ = true;
  frequency_ = 1000000;
  counter_jump_ = 0;
  timer_jump_ = 0;
  year_ = 2002;
  month_ = 5;
  day_ = 15;
}

}  // namespace vexa::platform::sim
