/*
 * Builds the simulated services on first use and gathers them into one Platform. The shell here
 * opens nothing: it records each call, remembers which windows accept drops, and keeps dropped
 * paths under a handle until they are released.
 */
#include "platform/sim/sim_backend.h"

#include "platform/sim/sim_sound.h"

namespace vexa::platform::sim {

// A function static is built once, on the first call, even when threads race for it, so one
// service can use another from its constructor.
SimClock& Clock() {
  static SimClock clock;
  return clock;
}

SimDesktop& Desktop() {
  static SimDesktop desktop;
  return desktop;
}

SimWindows& Windows() {
  static SimWindows windows;
  return windows;
}

SimShell& Shell() {
  static SimShell shell;
  return shell;
}

// Succeeds for every call; operation and file must not be null, since both are stored as
// std::string.
bool SimShell::ShellExecute(const char* operation, const char* file, int) {
  std::lock_guard lock(mutex_);
  calls_.push_back({operation, file});
  return true;
}

std::vector<RecordedShellCall> SimShell::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

void SimShell::DragAcceptFiles(Window* window, bool accept) {
  std::lock_guard lock(mutex_);
  if (accept) {
    accepting_.insert(window);
  } else {
    accepting_.erase(window);
  }
}

std::vector<std::string> SimShell::DragQueryFiles(uintptr_t drop) {
  return drops_.Paths(drop);
}

void SimShell::DragFinish(uintptr_t drop) {
  drops_.Release(drop);
}

bool SimShell::AcceptsDrops(Window* window) {
  std::lock_guard lock(mutex_);
  return accepting_.count(window) != 0;
}

// The result serves as the wParam of kWmDropFiles: DragQueryFiles reads the paths with it and
// DragFinish gives them up.
uintptr_t SimShell::Drop(std::vector<std::string> paths) {
  return drops_.Add(std::move(paths));
}

size_t SimShell::HeldDrops() {
  return drops_.Count();
}

void SimShell::Reset() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  accepting_.clear();
  drops_.Clear();
}

SimMessages& Messages() {
  static SimMessages messages;
  return messages;
}

// The constructor calls Desktop(), so the desktop is complete first and, as statics are destroyed
// in reverse order, outlives the display.
SimDisplay& Display() {
  static SimDisplay display;
  return display;
}

Platform& Backend() {
  // The simulated sound is waveOut, its library and the window walk at once.
  static Platform platform{"sim",
                           &Clock(),
                           &Desktop(),
                           &Windows(),
                           &Shell(),
                           &Messages(),
                           &Display().gdi(),
                           &Display().direct_draw().libraries(),
                           &Display().cursor(),
                           &Sound(),
                           &Sound(),
                           &Sound()};
  return platform;
}

}  // namespace vexa::platform::sim
