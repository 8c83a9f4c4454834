// The window messages a window procedure receives, and the record a message travels in.
#pragma once

#include <cstdint>

namespace vexa::platform {

class Window;

enum WindowMessageId : uint32_t {
  kWmDestroy = 0x0002,
  kWmSize = 0x0005,  // the client area's size changed; lParam: width | height << 16
  kWmSetFocus = 0x0007,
  kWmKillFocus = 0x0008,
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmEraseBackground = 0x0014,
  kWmWindowPosChanging = 0x0046,
  kWmWindowPosChanged = 0x0047,
  kWmNcPaint = 0x0085,
  kWmKeyDown = 0x0100,
  kWmChar = 0x0102,
  kWmSysCommand = 0x0112,
  kWmLButtonUp = 0x0202,
  kWmLButtonDoubleClick = 0x0203,
  kWmDropFiles = 0x0233,  // wParam: the drop, read through the shell; lParam: key state
};

// wParam of kWmSysCommand: the system menu's close.
inline constexpr uintptr_t kScClose = 0xF060;

// Virtual keys that kWmKeyDown carries and that translate into characters.
inline constexpr uintptr_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B;
// Virtual keys that have no character: kWmKeyDown alone carries them.
inline constexpr uintptr_t kVkPageUp = 0x21, kVkPageDown = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
                           kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                           kVkF1 = 0x70, kVkF11 = 0x7A;

// Key state of kWmDropFiles: Shift was held as the files were dropped.
inline constexpr intptr_t kMkShift = 0x0004;

// Flags of a window-position change.
inline constexpr uint32_t kSwpNoSize = 0x0001, kSwpNoMove = 0x0002;

// What kWmWindowPosChanging and kWmWindowPosChanged point to (lParam): the whole window's new
// place. A procedure may change x and y of a change that is still to come.
struct WindowPos {
  int32_t x, y, width, height;
  uint32_t flags;
};

struct Message {
  Window* window;  // null for a message to the thread (kWmQuit)
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

}  // namespace vexa::platform
