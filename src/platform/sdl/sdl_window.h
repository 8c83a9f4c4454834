// Real windows on SDL2.
#pragma once

#include <SDL.h>

#include "platform/window.h"

namespace vexa::platform::sdl {

class SdlWindow final : public Window {
 public:
  explicit SdlWindow(SDL_Window* window) : window_(window) {}
  ~SdlWindow() override;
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

  SDL_Window* handle() const { return window_; }

 private:
  Rect Borders();

  SDL_Window* window_;
  Rect invalid_;
};

// The window of an SDL event's window id; null when it is none of ours.
SdlWindow* FindWindow(uint32_t window_id);

}  // namespace vexa::platform::sdl
