/*
 * Simulates the display mode, the picture in memory and a cursor that may be painted into that
 * picture. Mode and desktop changes go through Replace, which drops the cursor's saved pixels,
 * resizes the memory and tells the desktop service the new size. Areas given to ShowDrawn add up
 * until TakeShown collects them. A painted cursor has to be taken off before it moves or changes
 * kind, because Undraw puts pixels back where Draw found them.
 */
#include "platform/sim/sim_display.h"

#include <algorithm>

#include "platform/sim/sim_backend.h"

namespace vexa::platform::sim {

namespace {

constexpr int32_t kCursorBox = 32;

}  // namespace

int SimCursor::ShowCursor(bool show) {
  // The cursor shows while the count is 0 or more, so it is painted or removed just when the count
  // crosses between 0 and -1. After two hides from 0 the count is -2, and it takes two shows to
  // bring it back.
  const bool was_drawn = count_ >= 0;
  count_ += show ? 1 : -1;
  const bool drawn = count_ >= 0;
  if (was_drawn && !drawn) Undraw();
  if (!was_drawn && drawn) Draw();
  return count_;
}

CursorHandle SimCursor::SetCursor(CursorHandle cursor) {
  const CursorHandle previous = current_;
  current_ = cursor;
  return previous;
}

bool SimCursor::RegisterProbeClass(const char* name, uint32_t, CursorHandle) {
  // insert reports false for a name already present, so registering it twice fails until it is
  // removed.
  return name != nullptr && classes_.insert(name).second;
}

void SimCursor::UnregisterProbeClass(const char* name) {
  if (name != nullptr) classes_.erase(name);
}

void SimCursor::SetSoftware(bool software) {
  // Undraw does nothing unless software_ is set, so it must run under the old setting and Draw
  // under the new one.
  if (count_ >= 0) Undraw();
  software_ = software;
  if (count_ >= 0) Draw();
}

void SimCursor::MoveTo(Point position) {
  if (count_ >= 0) Undraw();
  position_ = position;
  if (count_ >= 0) Draw();
}

// Saves the box under the cursor and draws the cursor's white corner into it.
void SimCursor::Draw() {
  PixelBuffer* screen = host_.Screen();
  if (!software_ || screen == nullptr) return;
  // Clipped to the screen: at 1020, 100 on a 1024 by 768 screen the box is 4 wide and 32 high, 128
  // pixels. Undraw walks it in the same order, row by row.
  saved_box_ =
      Intersect(Rect{position_.x, position_.y, position_.x + kCursorBox, position_.y + kCursorBox},
                screen->Bounds());
  saved_.clear();
  for (int32_t y = saved_box_.top; y < saved_box_.bottom; ++y) {
    for (int32_t x = saved_box_.left; x < saved_box_.right; ++x)
      saved_.push_back(screen->Read(x, y));
  }
  const uint32_t white = EncodeColour(screen->layout(), 0xFFFFFF);
  screen->Fill(
      Intersect(saved_box_, Rect{position_.x, position_.y, position_.x + 4, position_.y + 4}),
      white);
}

void SimCursor::Undraw() {
  PixelBuffer* screen = host_.Screen();
  if (!software_ || screen == nullptr || saved_.empty()) return;
  size_t i = 0;
  for (int32_t y = saved_box_.top; y < saved_box_.bottom; ++y) {
    for (int32_t x = saved_box_.left; x < saved_box_.right; ++x) screen->Write(x, y, saved_[i++]);
  }
  saved_.clear();
}

void SimCursor::Reset() {
  if (count_ >= 0) Undraw();
  software_ = false;
  count_ = 0;
  position_ = Point{100, 100};
  current_ = kArrowCursor;
  classes_.clear();
  saved_.clear();
}

// The desktop starts as the process's simulated desktop is set (VEXA_SIM_DESKTOP).
SimDisplay::SimDisplay() {
  SetDesktop(Desktop().ScreenWidth(), Desktop().ScreenHeight(),
             RgbLayout(static_cast<uint32_t>(Desktop().ScreenDepth())));
}

PixelBuffer* SimDisplay::Screen() {
  return screen_.width() > 0 ? &screen_ : nullptr;
}

void SimDisplay::ShowDrawn(const Rect& area) {
  shown_ = Union(shown_, area);
  ++show_count_;
}

Rect SimDisplay::TakeShown() {
  const Rect shown = shown_;
  shown_ = Rect{};
  return shown;
}

bool SimDisplay::SetMode(int32_t width, int32_t height, uint32_t bits) {
  const uint32_t asked = bits;
  // Without a depth the current one stays if it is accepted, else the deepest accepted.
  if (bits == 0 && !accepted_depths_.empty()) {
    bits = accepted_depths_.count(screen_.layout().bits) ? screen_.layout().bits
                                                          : *accepted_depths_.rbegin();
  }
  const bool accepted = width > 0 && height > 0 && accepted_depths_.count(bits) != 0;
  // Refused requests are recorded too, with the depth as asked, so a 0 stays 0 here.
  mode_changes_.push_back({width, height, asked, accepted});
  if (!accepted) return false;
  // The mode may come out with another depth than asked: with 24 mapped to 32, a request for 24
  // succeeds and gives a 32-bit screen.
  const auto given = depth_given_.find(bits);
  Replace(width, height, RgbLayout(given != depth_given_.end() ? given->second : bits));
  return true;
}

void SimDisplay::RestoreMode() {
  ++restores_;
  Replace(desktop_width_, desktop_height_, desktop_layout_);
}

void SimDisplay::SetDesktop(int32_t width, int32_t height, const PixelLayout& layout) {
  desktop_width_ = width;
  desktop_height_ = height;
  desktop_layout_ = layout;
  Replace(width, height, layout);
}

void SimDisplay::Replace(int32_t width, int32_t height, const PixelLayout& layout) {
  // Pixels saved from the old screen must not be written into the new one.
  cursor_.ScreenReplaced();
  screen_.Reset(width, height, layout);
  Desktop().SetScreen(width, height, static_cast<int32_t>(layout.bits));
}

void SimDisplay::Reset() {
  cursor_.Reset();
  accepted_depths_ = {8, 16, 24, 32};
  depth_given_.clear();
  mouse_present_ = true;
  refuses_dib_ = false;
  mode_changes_.clear();
  restores_ = 0;
  show_count_ = 0;
  shown_ = Rect{};
  direct_draw_.Reset();
  SetDesktop(1024, 768, RgbLayout(32));
}

}  // namespace vexa::platform::sim
