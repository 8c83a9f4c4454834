// Window classes and the windows made from them: a class names the procedure that handles its
// windows' messages; a window is made, sent messages, placed and destroyed through here.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "platform/window_messages.h"

namespace vexa::platform {

using WindowProcedure = intptr_t (*)(Window* window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

struct WindowClass {
  const char* name;
  WindowProcedure procedure;
  bool invisibleCursor;      // the pointer is hidden over the class's windows
  bool programIcon = false;  // the windows show the program's icon (resource 101)
};

// False when a class of that name exists already.
bool RegisterWindowClass(const WindowClass& windowClass);
void UnregisterWindowClass(const char* name);

// A window of a registered class; null when the class is unknown or no window can be made.
// The window lives until DestroyWindow.
Window* CreateWindowOfClass(const char* className, const WindowParams& params);
// Sends kWmDestroy, then the window is gone; null and windows already gone are ignored.
void DestroyWindow(Window* window);
// True while window was made here and is not destroyed.
bool IsWindow(const Window* window);

// Calls the window's procedure now.
intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// What a procedure leaves to the system: the close request destroys the window, the system
// menu's close asks to close it, a paint clears the area waiting.
intptr_t DefaultWindowProcedure(Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

// Moves the whole window as kWmWindowPosChanging lets it, then sends kWmWindowPosChanged. A
// window whose size changes is painted whole.
void SetWindowPos(Window* window, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);

// Shows or hides the window; a window that appears is painted whole.
void ShowWindow(Window* window, bool visible);

// The area to paint, handed over from the window (empty when nothing waited); the background is
// offered to the procedure with kWmEraseBackground.
Rect BeginPaint(Window* window);
inline void EndPaint(Window*) {}

// The windows made here that are still alive, oldest first; count is how many fit.
int LiveWindows(Window** windows, int count);
bool HasInvisibleCursor(const Window* window);

}  // namespace vexa::platform
