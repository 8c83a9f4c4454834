/*
 * Finds out by experiment whether the cursor is drawn into screen memory, and hides it while it
 * overlaps a frame. The probe reads the pixel under a hidden cursor, shows the cursor, inverts a
 * byte of that pixel in the locked primary surface and hides the cursor again; if the old colour
 * is back, the cursor restored its saved background. The answer is kept in the display state for
 * the same cursor, surface address and pixel depth. Hides and shows are counted throughout,
 * because ShowCursor works on a running count.
 */
#include "display/cursor_probe.h"

#include "display/display_state.h"

namespace vexa {

using namespace platform;

namespace {

constexpr const char* kProbeClass = "MouseTypeWind";
constexpr uint32_t kProbeClassStyle = 0x200;

HResult LockWaiting(DirectDrawSurface* surface, DDSurfaceDesc* locked) {
  HResult result = surface->Lock(locked, DDLOCK_WAIT);
  // A lost surface is restored and locked once more; a second failure goes to the caller.
  if (result == DDERR_SURFACELOST && surface->Restore() == DD_OK) {
    result = surface->Lock(locked, DDLOCK_WAIT);
  }
  return result;
}

// ShowCursor(FALSE) until the display count is negative; returns the calls.
int HideFully(Cursor& cursor) {
  int calls = 1;
  while (cursor.ShowCursor(false) >= 0) ++calls;
  return calls;
}

}  // namespace

int ProbeCursorType(DirectDrawSurface* primary, CursorHandle cursorShape) {
  const Platform& platform = GetPlatform();
  Gdi& gdi = *platform.gdi;
  Cursor& cursor = *platform.cursor;
  if (primary == nullptr || gdi.GetSystemMetrics(SM_MOUSEPRESENT) == 0) return 0;

  DDSurfaceDesc locked;
  if (LockWaiting(primary, &locked) != DD_OK) return 0;
  // Locked just for its address and depth, which are keys of the stored answer.
  primary->Unlock(locked.surface);
  void* const address = locked.surface;
  const uint32_t bits = locked.pixel_format.rgb_bit_count;
  DisplayState& s = State();
  if (s.probeValid && s.probeCursor == cursorShape && s.probeAddress == address &&
      s.probeBits == bits) {
    return s.probeResult;
  }

  cursor.RegisterProbeClass(kProbeClass, kProbeClassStyle, cursorShape);
  const Point at = cursor.GetCursorPos();
  WindowParams params;
  params.x = at.x - 16;
  params.y = at.y - 16;
  params.width = 32;
  params.height = 32;
  params.frame = WindowFrame::kNone;
  params.topmost = true;
  params.visible = true;
  params.className = kProbeClass;
  std::unique_ptr<Window> probe = platform.windows->CreateWindow(params);
  // Pixels are read through the probe window at the cursor, or through the screen without it.
  Window* window = probe.get();
  const Point origin = window != nullptr ? window->ClientOrigin() : Point{};
  const Point local{at.x - origin.x, at.y - origin.y};
  DeviceContext* dc = gdi.GetDC(window);

  // net is hides minus shows. From a display count of 1, two hides, one show and one more hide
  // leave net = 2, so two shows at the end restore it; a count that began below -1 makes net
  // negative and is hidden back down.
  int net = HideFully(cursor);
  const ColourRef before = dc != nullptr ? gdi.GetPixel(dc, local.x, local.y) : CLR_INVALID;
  const CursorHandle previous = cursor.SetCursor(cursorShape);
  while (cursor.ShowCursor(true) < 0) --net;
  --net;
  cursor.SetCursor(cursorShape);

  // Changes the byte under the cursor; a cursor drawn by software puts it back when hidden.
  bool written = false;
  if (before != CLR_INVALID && LockWaiting(primary, &locked) == DD_OK) {
    const int64_t column = static_cast<int64_t>(at.x) * bits / 8;
    if (at.x >= 0 && at.y >= 0 && static_cast<uint32_t>(at.y) < locked.height &&
        column < static_cast<int64_t>(locked.pitch) && static_cast<uint32_t>(at.x) < locked.width) {
      uint8_t* byte = static_cast<uint8_t*>(locked.surface) +
                      static_cast<int64_t>(at.y) * locked.pitch + column;
      *byte = static_cast<uint8_t>(~*byte);
      written = true;
    }
    primary->Unlock(locked.surface);
  }
  net += HideFully(cursor);
  const ColourRef after = dc != nullptr ? gdi.GetPixel(dc, local.x, local.y) : CLR_INVALID;
  const int result = written && after == before ? 1 : 0;
  // The inverted byte is still there, so the colour read at the start is put back.
  if (written && result == 0) gdi.SetPixel(dc, local.x, local.y, before);
  if (dc != nullptr) gdi.ReleaseDC(window, dc);

  probe.reset();
  cursor.UnregisterProbeClass(kProbeClass);
  for (; net > 0; --net) cursor.ShowCursor(true);
  for (; net < 0; ++net) cursor.ShowCursor(false);
  cursor.SetCursor(previous);
  s.probeValid = true;
  s.probeCursor = cursorShape;
  s.probeAddress = address;
  s.probeBits = bits;
  s.probeResult = result;
  return result;
}

void HideCursorOverFrame(DisplayBuffer* buffer) {
  DisplayState& s = State();
  const Platform& platform = GetPlatform();
  if (s.cursorWidth == 0 && s.cursorHeight == 0) {
    s.cursorWidth = platform.gdi->GetSystemMetrics(SM_CXCURSOR);
    s.cursorHeight = platform.gdi->GetSystemMetrics(SM_CYCURSOR);
  }
  const Point at = platform.cursor->GetCursorPos();
  const int32_t fx = buffer->frameScreenX, fy = buffer->frameScreenY;
  const int32_t fw = static_cast<int32_t>(buffer->frameWidth),
                fh = static_cast<int32_t>(buffer->frameHeight);
  // The cursor counts as a box from its position: with a frame at x = 100, 50 wide, and a cursor
  // 32 wide, positions 69 to 149 overlap.
  if (fx < at.x + s.cursorWidth && at.x < fx + fw && fy < at.y + s.cursorHeight && at.y < fy + fh) {
    // Adds up over repeated calls, so that ShowHiddenCursor can undo them all.
    buffer->cursorHides += HideFully(*platform.cursor);
  }
}

void ShowHiddenCursor(DisplayBuffer* buffer) {
  for (; buffer->cursorHides > 0; --buffer->cursorHides) GetPlatform().cursor->ShowCursor(true);
}

}  // namespace vexa
