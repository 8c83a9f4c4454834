// Simulated windows: records of where each window is and what it was asked to do.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace vexa::platform::sim {

// The frame's width on each side of the client area.
struct FrameInsets {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class SimWindows;

class SimWindow final : public Window {
 public:
  SimWindow(SimWindows& owner, const WindowParams& params);
  ~SimWindow() override;
  Rect WindowRect() override { return window_; }
  Rect ClientRect() override;
  Point ClientOrigin() override;
  bool IsVisible() override { return visible_ && !minimised_; }
  bool IsMinimised() override { return minimised_; }
  void Show(bool visible) override { visible_ = visible; }
  void Minimise(bool minimised) override { minimised_ = minimised; }
  void Move(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void SetFrame(WindowFrame frame) override;
  // Full screen covers the simulated screen as it is now.
  bool SetFullScreen(bool full) override;
  bool IsFullScreen() override { return full_screen_; }
  void SetResizable(bool resizable) override { resizable_ = resizable; }
  void SetTopmost(bool topmost) override { topmost_ = topmost; }
  void SetTitle(const char* title) override { title_ = title; }
  void Invalidate(const Rect* area) override;
  bool TakeInvalidArea(Rect* area) override;

  WindowFrame frame() const { return frame_; }
  bool topmost() const { return topmost_; }
  const std::string& title() const { return title_; }
  int moves() const { return moves_; }
  uintptr_t ownerHandle() const { return ownerHandle_; }
  bool resizable() const { return resizable_; }

 private:
  FrameInsets Insets() const;

  SimWindows& owner_;
  Rect window_;
  WindowFrame frame_;
  bool visible_, minimised_ = false, topmost_;
  std::string title_;
  Rect invalid_;
  int moves_ = 0;
  uintptr_t ownerHandle_;
  bool resizable_ = false, full_screen_ = false;
  // The place and frame a full-screen window goes back to.
  Rect windowed_;
  WindowFrame windowed_frame_ = WindowFrame::kCaption;
};

class SimWindows final : public WindowSystem {
 public:
  std::unique_ptr<Window> CreateWindow(const WindowParams& params) override;

  // The windows that exist now, oldest first.
  const std::vector<SimWindow*>& Live() const { return live_; }
  FrameInsets Insets(WindowFrame frame) const;
  void SetInsets(WindowFrame frame, FrameInsets insets);
  // Makes every following creation fail, as on a machine without a display.
  void SetCreationFails(bool fails) { creation_fails_ = fails; }
  // A window of another program that a window may be owned by.
  void AddForeignWindow(uintptr_t handle) { foreign_.push_back(handle); }
  void Reset();

 private:
  friend class SimWindow;
  std::vector<SimWindow*> live_;
  FrameInsets insets_[3] = {{4, 23, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}};
  bool creation_fails_ = false;
  std::vector<uintptr_t> foreign_;
};

}  // namespace vexa::platform::sim
