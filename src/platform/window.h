// Windows on the desktop: their place on the screen, their client area, visibility and the
// area waiting to be repainted. Messages, classes and window procedures sit on top of this.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/geometry.h"

namespace vexa::platform {

// The frame drawn around the client area: a caption bar, a thin border, or none.
enum class WindowFrame { kCaption, kThin, kNone };

struct WindowParams {
  // The whole window, frame included, in screen coordinates.
  int32_t x = 0, y = 0, width = 32, height = 32;
  WindowFrame frame = WindowFrame::kCaption;
  bool topmost = false;
  bool visible = false;
  const char* title = "";
  // The window class's name, where the backend's windows carry one (null: the backend's own).
  const char* className = nullptr;
  // The program's icon (its resource 101, where the backend's programs carry resources) shows
  // with the window: set from the window's class.
  bool programIcon = false;
  // A window of another program, by its handle (an X window id on X11), that owns this one: it
  // stays in front of it. 0 for none; a handle that names no window makes creation fail.
  uintptr_t owner = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  // The whole window in screen coordinates.
  virtual Rect WindowRect() = 0;
  // The client area in its own coordinates: left and top are 0.
  virtual Rect ClientRect() = 0;
  // The client area's top-left corner in screen coordinates.
  virtual Point ClientOrigin() = 0;
  // Shown and not minimised.
  virtual bool IsVisible() = 0;
  virtual bool IsMinimised() = 0;
  virtual void Show(bool visible) = 0;
  virtual void Minimise(bool minimised) = 0;
  // Moves and sizes the whole window; the client area is what the frame leaves of it.
  virtual void Move(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // Changes the frame; the whole window keeps its rectangle.
  virtual void SetFrame(WindowFrame frame) = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual void SetTitle(const char* title) = 0;
  // Covers the whole screen without a frame, above other windows, or goes back to the place
  // and frame it had. While it covers the screen, Move and SetFrame change only what it goes
  // back to. False when the backend cannot.
  virtual bool SetFullScreen(bool) { return false; }
  virtual bool IsFullScreen() { return false; }
  // Lets the user size the window by its frame; the window is told by kWmSize.
  virtual void SetResizable(bool) {}
  // Adds an area of the client (null: all of it) to the area waiting to be repainted.
  virtual void Invalidate(const Rect* area) = 0;
  // Hands over the area waiting to be repainted and clears it; false when nothing waits.
  virtual bool TakeInvalidArea(Rect* area) = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Null when no window can be made (no display).
  virtual std::unique_ptr<Window> CreateWindow(const WindowParams& params) = 0;
};

}  // namespace vexa::platform
