// Real windows: the system's window classes and windows under our Window interface. Their
// window procedure turns the system's messages into ours, which the message source hands on.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "platform/window_messages.h"
#include "platform/win32/win32_api.h"

namespace vexa::platform::win32 {

class Win32Window final : public Window {
 public:
  Win32Window(HWND window, WindowFrame frame) : window_(window), frame_(frame) {}
  ~Win32Window() override;
  Rect WindowRect() override;
  Rect ClientRect() override;
  Point ClientOrigin() override;
  bool IsVisible() override;
  bool IsMinimised() override;
  void Show(bool visible) override;
  void Minimise(bool minimised) override;
  void Move(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void SetFrame(WindowFrame frame) override;
  void SetTopmost(bool topmost) override;
  void SetTitle(const char* title) override;
  bool SetFullScreen(bool full) override;
  bool IsFullScreen() override { return full_; }
  void SetResizable(bool resizable) override;
  void Invalidate(const Rect* area) override;
  bool TakeInvalidArea(Rect* area) override;

  HWND handle() const { return window_; }
  // While our own calls move the window, the system's reports of it are not passed on.
  bool moving() const { return moving_; }

 private:
  // Sets the styles and lays the window at rect, with insertAfter's place in the z-order;
  // the system's reports of it are not passed on.
  void Apply(LONG_PTR style, LONG_PTR extended, HWND insertAfter, const RECT& rect);

  HWND window_;
  Rect invalid_;
  bool moving_ = false;
  WindowFrame frame_;
  bool resizable_ = false;
  bool full_ = false;
  // While full screen: what the window goes back to (its visibility aside).
  RECT windowed_{};
  LONG_PTR windowedStyle_ = 0, windowedExtended_ = 0;
};

// The window of a system handle; null when it is none of ours.
Win32Window* FromHandle(HWND window);

// A class for the cursor probe: its windows take the class's cursor and handle paints and
// erasing themselves, leaving the rest to the system.
bool RegisterProbeWindowClass(const char* name, uint32_t style, HCURSOR cursor);
void UnregisterProbeWindowClass(const char* name);

// Messages the window procedure turned ours, oldest first.
bool TakeBridgedMessage(Message* message);

}  // namespace vexa::platform::win32
