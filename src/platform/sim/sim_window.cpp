/*
 * Keeps simulated windows as records whose client geometry is computed on request from an outer
 * rectangle and the owner's insets for the frame. SimWindows creates them; each window adds itself
 * to the owner's live list and leaves it on destruction, so the SimWindows must outlive its
 * windows.
 */
#include "platform/sim/sim_window.h"

#include <algorithm>

#include "platform/sim/sim_backend.h"

namespace vexa::platform::sim {

SimWindow::SimWindow(SimWindows& owner, const WindowParams& params)
    : owner_(owner),
      window_{params.x, params.y, params.x + params.width, params.y + params.height},
      frame_(params.frame),
      visible_(params.visible),
      topmost_(params.topmost),
      title_(params.title != nullptr ? params.title : ""),
      ownerHandle_(params.owner) {
  owner_.live_.push_back(this);
}

SimWindow::~SimWindow() {
  std::erase(owner_.live_, this);
}

FrameInsets SimWindow::Insets() const {
  return owner_.Insets(frame_);
}

Rect SimWindow::ClientRect() {
  const FrameInsets insets = Insets();
  // A 200 by 100 window with insets 4, 23, 4, 4 has a client area of 192 by 73; a window smaller
  // than its frame gives zero, not a negative size.
  return Rect{0, 0, std::max(0, window_.Width() - insets.left - insets.right),
              std::max(0, window_.Height() - insets.top - insets.bottom)};
}

Point SimWindow::ClientOrigin() {
  const FrameInsets insets = Insets();
  return Point{window_.left + insets.left, window_.top + insets.top};
}

void SimWindow::Move(int32_t x, int32_t y, int32_t width, int32_t height) {
  const Rect place{x, y, x + std::max(0, width), y + std::max(0, height)};
  ++moves_;
  // While full screen, the new place is only remembered, and takes effect on leaving.
  if (full_screen_) {
    windowed_ = place;
  } else {
    window_ = place;
  }
}

void SimWindow::SetFrame(WindowFrame frame) {
  if (full_screen_) {
    windowed_frame_ = frame;
  } else {
    frame_ = frame;
  }
}

bool SimWindow::SetFullScreen(bool full) {
  // Entering twice would overwrite the saved windowed place with the screen's bounds.
  if (full == full_screen_) return true;
  if (full) {
    const PixelBuffer* screen = Display().Screen();
    if (screen == nullptr) return false;
    windowed_ = window_;
    windowed_frame_ = frame_;
    window_ = screen->Bounds();
    frame_ = WindowFrame::kNone;
  } else {
    window_ = windowed_;
    frame_ = windowed_frame_;
  }
  full_screen_ = full;
  return true;
}

void SimWindow::Invalidate(const Rect* area) {
  const Rect client = ClientRect();
  invalid_ = Union(invalid_, area != nullptr ? Intersect(*area, client) : client);
}

bool SimWindow::TakeInvalidArea(Rect* area) {
  if (invalid_.Empty()) return false;
  *area = invalid_;
  // Once taken, the area is not reported again by the next call.
  invalid_ = Rect{};
  return true;
}

std::unique_ptr<Window> SimWindows::CreateWindow(const WindowParams& params) {
  if (creation_fails_) return nullptr;
  // Owner 0 means none; any other must have been added with AddForeignWindow.
  if (params.owner != 0 &&
      std::find(foreign_.begin(), foreign_.end(), params.owner) == foreign_.end()) {
    return nullptr;
  }
  return std::make_unique<SimWindow>(*this, params);
}

FrameInsets SimWindows::Insets(WindowFrame frame) const {
  return insets_[static_cast<int>(frame)];
}

void SimWindows::SetInsets(WindowFrame frame, FrameInsets insets) {
  insets_[static_cast<int>(frame)] = insets;
}

void SimWindows::Reset() {
  // A default-constructed instance supplies the initial insets. Windows still alive stay listed.
  const SimWindows fresh;
  std::copy(std::begin(fresh.insets_), std::end(fresh.insets_), std::begin(insets_));
  creation_fails_ = false;
  foreign_.clear();
}

}  // namespace vexa::platform::sim
