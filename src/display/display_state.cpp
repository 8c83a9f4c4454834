/*
 * Holds the one display state and the one error text that the display buffers share, and measures
 * a window's colour depth.
 */
#include "display/display_state.h"

#include <cstring>

namespace vexa {

namespace {

char g_error[256];

}  // namespace

DisplayState& State() {
  static DisplayState state;
  return state;
}

void ResetDisplayState() {
  State() = DisplayState{};
  ClearDisplayBufferError();
}

void SetDisplayBufferError(const char* text) {
  // Text over 255 bytes is cut, and strncpy then adds no terminator, so the next line writes it.
  std::strncpy(g_error, text, sizeof(g_error) - 1);
  g_error[sizeof(g_error) - 1] = '\0';
}

void ClearDisplayBufferError() {
  g_error[0] = '\0';
}

bool DisplayBufferErrorEmpty() {
  return g_error[0] == '\0';
}

const char* GetDisplayBufferError() {
  return g_error;
}

uint32_t MeasureDisplayBits(platform::Window* window) {
  platform::Gdi& gdi = *platform::GetPlatform().gdi;
  platform::DeviceContext* dc = gdi.GetDC(window);
  // Without a device context the depth is 0, which also stands for not yet measured.
  if (dc == nullptr) return 0;
  const int bits =
      gdi.GetDeviceCaps(dc, platform::PLANES) * gdi.GetDeviceCaps(dc, platform::BITSPIXEL);
  gdi.ReleaseDC(window, dc);
  return static_cast<uint32_t>(bits);
}

}  // namespace vexa
