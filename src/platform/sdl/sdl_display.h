// The SDL backend's screen: a virtual desktop in memory of the real screen's size and format
// (or of a mode change's), shown through the windows that lie on it.
#pragma once

#include "platform/cursor.h"
#include "platform/memory_direct_draw.h"
#include "platform/memory_gdi.h"
#include "platform/screen_host.h"

namespace vexa::platform::sdl {

class SdlWindow;

class SdlDisplay final : public ScreenHost {
 public:
  SdlDisplay();
  PixelBuffer* Screen() override;
  void ShowDrawn(const Rect& area) override;
  bool SetMode(int32_t width, int32_t height, uint32_t bits) override;
  void RestoreMode() override;
  bool MousePresent() override { return true; }

  // Shows a window's whole view of the desktop again (after it moved or was shown).
  void Refresh(SdlWindow* window);
  bool full_screen() const { return full_screen_; }

  MemoryGdi& gdi() { return gdi_; }
  MemoryDirectDrawDevice& direct_draw() { return direct_draw_; }

 private:
  void ShowIn(SdlWindow* window, const Rect& area);

  bool started_ = false, full_screen_ = false;
  PixelBuffer screen_;
  MemoryGdi gdi_{*this};
  MemoryDirectDrawDevice direct_draw_{*this};
};

SdlDisplay& Display();

}  // namespace vexa::platform::sdl
