// The simulated backend: a virtual clock and desktop that tests drive and inspect.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dropped_files.h"
#include "platform/platform.h"
#include "platform/sim/sim_display.h"
#include "platform/sim/sim_window.h"

namespace vexa::platform::sim {

// Virtual time starts at 0 and moves only when a test advances it or someone sleeps.
class SimClock final : public Clock {
 public:
  bool QueryPerformanceFrequency(uint64_t* frequency) override;
  bool QueryPerformanceCounter(uint64_t* counter) override;
  uint32_t TimeGetTime() override;
  void Sleep(uint32_t milliseconds) override;
  // The date the build was made on unless a test sets another; the time of day follows the clock.
  void GetLocalTime(LocalTime* time) override;
  void SetLocalDate(uint16_t year, uint16_t month, uint16_t day);

  void Advance(uint64_t microseconds);
  void AdvanceMilliseconds(uint64_t milliseconds) { Advance(milliseconds * 1000); }
  uint64_t NowMicroseconds();
  // Without a performance counter only the millisecond timer runs.
  void SetPerformanceCounter(bool present, uint64_t frequency = 1000000);
  // Moves one time source alone, as a counter that jumps or a timer that is reset would.
  void JumpPerformanceCounter(int64_t ticks);
  void JumpTimeGetTime(int64_t milliseconds);
  void Reset();
  // Told the new time after every advance, outside the clock's lock: the audio devices play on it.
  void SetAdvanceListener(void (*listener)(void* context, uint64_t nowMicroseconds), void* context);

 private:
  std::mutex mutex_;
  void (*listener_)(void*, uint64_t) = nullptr;
  void* listenerContext_ = nullptr;
  uint64_t now_us_ = 0;
  bool counter_present_ = true;
  uint64_t frequency_ = 1000000;
  int64_t counter_jump_ = 0;
  int64_t timer_jump_ = 0;
  uint16_t year_ = 2002, month_ = 5, day_ = 15;
};

struct RecordedMessageBox {
  std::string caption;
  std::string text;
  uint32_t style;
  Window* owner;
};

class SimDesktop final : public Desktop {
 public:
  SimDesktop();
  int32_t ScreenWidth() override;
  int32_t ScreenHeight() override;
  int MessageBox(const char* caption, const char* text, uint32_t style,
                 Window* owner = nullptr) override;

  void SetScreen(int32_t width, int32_t height, int32_t depth);
  int32_t ScreenDepth();
  // Answers given to the next yes/no boxes, oldest first; without one a box answers no.
  void QueueAnswer(int answer);
  std::vector<RecordedMessageBox> MessageBoxes();
  void Reset();

 private:
  std::mutex mutex_;
  int32_t width_ = 1024, height_ = 768, depth_ = 32;
  std::deque<int> answers_;
  std::vector<RecordedMessageBox> boxes_;
};

struct RecordedShellCall {
  std::string operation;
  std::string file;
};

class SimShell final : public Shell {
 public:
  bool ShellExecute(const char* operation, const char* file, int show) override;
  void DragAcceptFiles(Window* window, bool accept) override;
  std::vector<std::string> DragQueryFiles(uintptr_t drop) override;
  void DragFinish(uintptr_t drop) override;

  std::vector<RecordedShellCall> Calls();
  // Whether the window takes drops.
  bool AcceptsDrops(Window* window);
  // A drop of paths, for a kWmDropFiles a test posts; held until the window releases it.
  uintptr_t Drop(std::vector<std::string> paths);
  // Drops not released yet.
  size_t HeldDrops();
  void Reset();

 private:
  std::mutex mutex_;
  std::vector<RecordedShellCall> calls_;
  std::set<Window*> accepting_;
  DroppedFiles drops_;
};

// Messages a test posts for chosen times on the virtual clock: each reaches the queue once the
// clock has come to its time. A message without window goes to the newest window alive then.
class SimMessages final : public MessageSource {
 public:
  bool NextEvent(Message* message) override;
  void PostAt(uint32_t milliseconds, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0,
              Window* window = nullptr);
  // Characters typed one after another at a time.
  void TypeAt(uint32_t milliseconds, char character) { PostAt(milliseconds, kWmChar, character); }
  size_t Pending();
  void Reset();

 private:
  struct Timed {
    uint32_t milliseconds;
    Message message;
  };
  std::mutex mutex_;
  std::vector<Timed> timed_;  // in the order of their times, then of posting
};

Platform& Backend();
SimClock& Clock();
SimDesktop& Desktop();
SimWindows& Windows();
SimShell& Shell();
SimMessages& Messages();
SimDisplay& Display();

}  // namespace vexa::platform::sim
