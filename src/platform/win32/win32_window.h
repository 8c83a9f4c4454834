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
  explicit Win32Window(HWND window) : window_(window) {}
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
  void Invalidate(const Rect* area) override;
  bool TakeInvalidArea(Rect* area) override;

  HWND handle() const { return window_; }
  // While our own calls move the window, the system's reports of it are not passed on.
  bool moving() const { return moving_; }

 private:
  HWND window_;
  Rect invalid_;
  bool moving_ = false;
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
