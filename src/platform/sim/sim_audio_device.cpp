/*
 * Models playback as arithmetic on a clock: no thread runs, and each locked call first has Update
 * turn the time since the last one into played bytes. Queue, SetPlaying and Reset therefore settle
 * the past under the old state before they change it.
 */
#include "platform/sim/sim_audio_device.h"

#include <algorithm>

namespace vexa::platform::sim {

SimAudioDevice::SimAudioDevice(Clock& clock, uint32_t bytesPerSecond, uint32_t capacity)
    : clock_(clock),
      bytesPerSecond_(bytesPerSecond),
      capacity_(capacity),
      lastMs_(clock.TimeGetTime()) {}

void SimAudioDevice::Update() {
  const uint32_t now = clock_.TimeGetTime();
  // Unsigned subtraction gives the right span even when the millisecond timer has wrapped past
  // 2^32.
  const uint32_t elapsed = now - lastMs_;
  lastMs_ = now;
  // lastMs_ has already moved on, so time spent paused is not played later.
  if (!playing_) return;
  owed_ += uint64_t{elapsed} * bytesPerSecond_;
  // At 44100 bytes a second, 15 ms adds 661500: 661 bytes are due and 500 stays owed for the next
  // look.
  const uint64_t due = owed_ / 1000;
  const auto take = static_cast<uint32_t>(std::min<uint64_t>(due, queued_));
  queued_ -= take;
  played_ += take;
  owed_ -= uint64_t{take} * 1000;
  if (queued_ == 0) {
    // A device that wanted more than it had ran dry; it owes nothing while it is silent.
    if (due > take && hadSound_) {
      underrun_ = true;
      hadSound_ = false;
    }
    owed_ = 0;
  }
}

uint32_t SimAudioDevice::Queued() {
  std::lock_guard lock(mutex_);
  Update();
  return queued_;
}

uint32_t SimAudioDevice::Queue(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  Update();
  const uint32_t taken = std::min(bytes, capacity_ - queued_);
  queued_ += taken;
  if (taken > 0) hadSound_ = true;
  return taken;
}

void SimAudioDevice::SetPlaying(bool playing) {
  std::lock_guard lock(mutex_);
  Update();
  playing_ = playing;
}

void SimAudioDevice::Reset() {
  std::lock_guard lock(mutex_);
  Update();
  queued_ = 0;
  owed_ = 0;
  hadSound_ = false;
}

bool SimAudioDevice::TakeUnderrun() {
  std::lock_guard lock(mutex_);
  Update();
  const bool underrun = underrun_;
  underrun_ = false;
  return underrun;
}

}  // namespace vexa::platform::sim
