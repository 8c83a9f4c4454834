// The walk over the desktop's top-level windows, front to back, as far as this process owns them.
#pragma once

#include <cstdint>

namespace vexa::platform {

struct TopLevelWindow {
  void* handle;
  bool ownModule;  // made by this program's module rather than a library it loaded
  bool child;      // carries the child style
};

class WindowWalk {
 public:
  virtual ~WindowWalk() = default;
  // Writes up to capacity of this process's top-level windows in Z order, the front one first;
  // returns how many there are.
  virtual uint32_t TopLevelWindows(TopLevelWindow* windows, uint32_t capacity) = 0;
  // The active window of this thread, or null.
  virtual void* ActiveWindow() = 0;
};

}  // namespace vexa::platform
