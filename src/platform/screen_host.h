// The screen a backend keeps in memory, as the GDI and DirectDraw services that draw on it
// see it.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/pixel_buffer.h"

namespace vexa::platform {

class ScreenHost {
 public:
  virtual ~ScreenHost() = default;
  // The screen's pixels; null without a display.
  virtual PixelBuffer* Screen() = 0;
  // Shows a screen area that was drawn into, as a monitor scanning the memory out would.
  virtual void ShowDrawn(const Rect& area) = 0;
  // Gives the screen a new size and bit count (full screen); false when the mode is refused.
  // Bits 0 leave the depth to the backend. The bits actually set may differ from those asked
  // for; the screen's layout tells.
  virtual bool SetMode(int32_t width, int32_t height, uint32_t bits) = 0;
  // Back to the mode the desktop started in.
  virtual void RestoreMode() = 0;
  virtual bool MousePresent() = 0;
  // A machine short of memory refuses DIB sections.
  virtual bool RefusesDib() { return false; }
};

}  // namespace vexa::platform
