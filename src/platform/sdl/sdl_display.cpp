/*
 * Holds the in-memory desktop and pushes its changes to the live windows. Drawing ends in
 * ShowDrawn, which offers the changed area to each window, while mode changes rebuild the pixels
 * and then refresh the windows whole. ShowIn is the common last step: it filters out windows that
 * must not draw and hands the rest the pixels and the visible overlays.
 */
#include "platform/sdl/sdl_display.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_window.h"

namespace vexa::platform::sdl {

namespace {

// The desktop's layout from the real screen's format: 16 bits as 5:6:5 or 5:5:5, 24 bits
// packed, anything else 32 bits.
PixelLayout LayoutOf(uint32_t format) {
  switch (SDL_BYTESPERPIXEL(format)) {
    case 2:
      // Any two-byte format other than RGB555 is treated as 5:6:5.
      return format == SDL_PIXELFORMAT_RGB555 ? kLayout555 : kLayout565;
    case 3:
      return RgbLayout(24);
    default:
      return RgbLayout(32);
  }
}

}  // namespace

SdlDisplay::SdlDisplay() {
  DirectDrawMachine& machine = direct_draw_.machine();
  const char* without = std::getenv("VEXA_NO_DIRECTDRAW");
  // Only the exact value "1" hides the library; "0" or an empty value leaves it present.
  machine.library_present = without == nullptr || std::strcmp(without, "1") != 0;
  // Blits and overlays are stretched and shrunk by any factor, by nearest sampling.
  machine.fx_caps = DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSHRINKX | DDFXCAPS_BLTSTRETCHY |
                    DDFXCAPS_BLTSHRINKY | DDFXCAPS_OVERLAYSTRETCHX | DDFXCAPS_OVERLAYSHRINKX |
                    DDFXCAPS_OVERLAYSTRETCHY | DDFXCAPS_OVERLAYSHRINKY;
  machine.overlays = true;
  machine.yuv_offscreen = true;
}

PixelBuffer* SdlDisplay::Screen() {
  // The mode is first read here, not in the constructor. If that fails, the screen stays null
  // until RestoreMode is called again.
  if (!started_) {
    started_ = true;
    RestoreMode();
  }
  return screen_.width() > 0 ? &screen_ : nullptr;
}

void SdlDisplay::RestoreMode() {
  SDL_DisplayMode mode{};
  if (!VideoReady() || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
    screen_ = PixelBuffer{};
    return;
  }
  screen_.Reset(mode.w, mode.h, LayoutOf(mode.format));
  if (full_screen_) {
    // Cleared before the refresh below, or ShowIn would still skip all windows but the first.
    full_screen_ = false;
    for (SdlWindow* window : LiveWindows()) window->ShowDesktopWhole(false);
  }
  for (SdlWindow* window : LiveWindows()) Refresh(window);
}

bool SdlDisplay::SetMode(int32_t width, int32_t height, uint32_t bits) {
  // Zero keeps the present depth: on a 32-bit desktop it asks for 32 again.
  if (Screen() != nullptr && bits == 0) bits = screen_.layout().bits;
  if (Screen() == nullptr || (bits != 16 && bits != 24 && bits != 32)) return false;
  if (!screen_.Reset(width, height, RgbLayout(bits))) {
    // Brings back a desktop-sized screen after the refused size, and leaves full screen if it was
    // on.
    RestoreMode();
    return false;
  }
  // The monitor now shows the whole desktop: the first window covers it.
  full_screen_ = true;
  if (!LiveWindows().empty()) LiveWindows().front()->ShowDesktopWhole(true);
  for (SdlWindow* window : LiveWindows()) Refresh(window);
  return true;
}

void SdlDisplay::ShowDrawn(const Rect& area) {
  for (SdlWindow* window : LiveWindows()) ShowIn(window, area);
}

void SdlDisplay::Refresh(SdlWindow* window) {
  if (screen_.width() > 0) ShowIn(window, screen_.Bounds());
}

void SdlDisplay::ShowIn(SdlWindow* window, const Rect& area) {
  if (screen_.width() == 0 || !window->IsVisible()) return;
  // In full screen the first live window covers the monitor, so the others have nothing to show.
  if (full_screen_ && window != LiveWindows().front()) return;
  window->ScanOut(screen_, area, direct_draw_.VisibleOverlays(), full_screen_);
}

SdlDisplay& Display() {
  static SdlDisplay display;
  return display;
}

}  // namespace vexa::platform::sdl
