// The system's cursor. Our arrow and blank cursors are made once; the display count and the
// position are the system's.
#include <cstring>

#include "platform/cursor.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_window.h"

namespace vexa::platform::win32 {

namespace {

HCURSOR BlankCursor() {
  static HCURSOR blank = [] {
    // The AND mask keeps the screen and the XOR mask leaves it: nothing is drawn.
    BYTE keep[32 * 32 / 8], leave[32 * 32 / 8];
    std::memset(keep, 0xFF, sizeof(keep));
    std::memset(leave, 0, sizeof(leave));
    return CreateCursor(GetModuleHandleA(nullptr), 0, 0, 32, 32, keep, leave);
  }();
  return blank;
}

HCURSOR System(CursorHandle cursor) {
  if (cursor == kBlankCursor) return BlankCursor();
  return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
}

class Win32Cursor final : public Cursor {
 public:
  int ShowCursor(bool show) override { return ::ShowCursor(show ? TRUE : FALSE); }
  Point GetCursorPos() override {
    POINT at{0, 0};
    ::GetCursorPos(&at);
    return Point{at.x, at.y};
  }
  CursorHandle SetCursor(CursorHandle cursor) override {
    const CursorHandle previous = current_;
    current_ = cursor;
    ::SetCursor(System(cursor));
    return previous;
  }
  CursorHandle GetCursor() override { return current_; }
  bool RegisterProbeClass(const char* name, uint32_t style, CursorHandle cursor) override {
    return name != nullptr && RegisterProbeWindowClass(name, style, System(cursor));
  }
  void UnregisterProbeClass(const char* name) override {
    if (name != nullptr) UnregisterProbeWindowClass(name);
  }

 private:
  CursorHandle current_ = kArrowCursor;
};

}  // namespace

Cursor& CursorInstance() {
  static Win32Cursor cursor;
  return cursor;
}

}  // namespace vexa::platform::win32
