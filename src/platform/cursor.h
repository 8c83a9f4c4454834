// The mouse cursor: its display count, position and shape, and the window class a probe
// window takes its cursor from.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace vexa::platform {

using CursorHandle = uintptr_t;
inline constexpr CursorHandle kArrowCursor = 1;
inline constexpr CursorHandle kBlankCursor = 2;

class Cursor {
 public:
  virtual ~Cursor() = default;
  // Adds one to the display count (show) or takes one away and returns the new count; the
  // cursor is drawn while the count is not negative.
  virtual int ShowCursor(bool show) = 0;
  virtual Point GetCursorPos() = 0;
  // Returns the cursor it replaces.
  virtual CursorHandle SetCursor(CursorHandle cursor) = 0;
  // The cursor windows show now (their class's).
  virtual CursorHandle GetCursor() = 0;
  virtual bool RegisterProbeClass(const char* name, uint32_t style, CursorHandle cursor) = 0;
  virtual void UnregisterProbeClass(const char* name) = 0;
};

}  // namespace vexa::platform
