/*
 * Feeds posted messages to the queue as the virtual clock reaches their times. The list stays
 * sorted by time, so NextEvent looks only at its front and hands out at most one message a call.
 */
#include <algorithm>

#include "platform/sim/sim_backend.h"
#include "platform/window_class.h"

namespace vexa::platform::sim {

bool SimMessages::NextEvent(Message* message) {
  std::lock_guard lock(mutex_);
  if (timed_.empty() || timed_.front().milliseconds > Clock().TimeGetTime()) return false;
  *message = timed_.front().message;
  timed_.erase(timed_.begin());
  // The window is chosen on delivery, so a message can reach a window made after it was posted.
  if (message->window == nullptr && message->message != kWmQuit) {
    Window* windows[16];
    const int count = LiveWindows(windows, 16);
    if (count == 0) return false;
    message->window = windows[count - 1];
  }
  return true;
}

void SimMessages::PostAt(uint32_t milliseconds, uint32_t message, uintptr_t wParam,
                         intptr_t lParam, Window* window) {
  std::lock_guard lock(mutex_);
  // upper_bound lands behind equal times: a new 30 posted into 10, 30, 50 goes between 30 and 50.
  const auto at = std::upper_bound(
      timed_.begin(), timed_.end(), milliseconds,
      [](uint32_t ms, const Timed& timed) { return ms < timed.milliseconds; });
  timed_.insert(at, Timed{milliseconds, {window, message, wParam, lParam}});
}

size_t SimMessages::Pending() {
  std::lock_guard lock(mutex_);
  return timed_.size();
}

void SimMessages::Reset() {
  std::lock_guard lock(mutex_);
  timed_.clear();
}

}  // namespace vexa::platform::sim
