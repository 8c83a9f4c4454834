// Real windows on SDL2.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/memory_direct_draw.h"
#include "platform/pixel_buffer.h"
#include "platform/window.h"

namespace vexa::platform::sdl {

class SdlWindow final : public Window {
 public:
  explicit SdlWindow(SDL_Window* window);
  // Makes another program's window, by its X window id, the owner; false when there is none.
  bool TakeOwner(uintptr_t handle);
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
  bool SetFullScreen(bool full) override;
  bool IsFullScreen() override { return user_full_; }
  void SetResizable(bool resizable) override;
  void SetTopmost(bool topmost) override;
  void SetTitle(const char* title) override;
  void Invalidate(const Rect* area) override;
  bool TakeInvalidArea(Rect* area) override;

  SDL_Window* handle() const { return window_; }
  // Shows the window's part of the desktop (all of it when full screen) where area touched
  // it, with the overlays under the pixels of their key colour.
  void ScanOut(const PixelBuffer& screen, const Rect& area,
               const std::vector<OverlayView>& overlays, bool full_screen);
  // The monitor shows the whole desktop through this window, as a mode change makes it.
  void ShowDesktopWhole(bool whole);

 private:
  Rect Borders();
  void Refresh();
  // The monitor is taken while a mode change or the user asks for it.
  void ApplyFullScreen();
  bool PrepareTexture(SDL_Texture** texture, uint32_t format, int32_t width, int32_t height);

  SDL_Window* window_;
  SDL_Window* owner_ = nullptr;  // another program's window, wrapped
  Rect invalid_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* desktop_ = nullptr;
  SDL_Texture* overlay_ = nullptr;
  Rect shown_;  // the desktop area the texture holds
  uint32_t desktop_format_ = 0;
  std::vector<uint8_t> keyed_;  // a keyed copy of the desktop area, when overlays show
  bool desktop_whole_ = false, user_full_ = false;
  // What a window the user made full screen goes back to.
  Rect windowed_;
  bool windowed_bordered_ = true;
};

// The windows that exist now, oldest first.
const std::vector<SdlWindow*>& LiveWindows();

// The window of an SDL event's window id; null when it is none of ours.
SdlWindow* FindWindow(uint32_t window_id);

}  // namespace vexa::platform::sdl
