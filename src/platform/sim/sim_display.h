// The simulated screen: memory of any size and layout, with the GDI, DirectDraw and cursor
// services that draw on it, each with the faults a test may ask for.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/memory_direct_draw.h"
#include "platform/memory_gdi.h"
#include "platform/screen_host.h"

namespace vexa::platform::sim {

struct ModeChange {
  int32_t width, height;
  uint32_t bits;
  bool accepted;
};

// A cursor drawn by software into the screen memory (it saves the pixels under it and puts
// them back when hidden or moved), or one the hardware lays over the picture.
class SimCursor final : public Cursor {
 public:
  explicit SimCursor(ScreenHost& host) : host_(host) {}
  int ShowCursor(bool show) override;
  Point GetCursorPos() override { return position_; }
  CursorHandle SetCursor(CursorHandle cursor) override;
  CursorHandle GetCursor() override { return current_; }
  bool RegisterProbeClass(const char* name, uint32_t style, CursorHandle cursor) override;
  void UnregisterProbeClass(const char* name) override;

  void SetSoftware(bool software);
  void MoveTo(Point position);
  int display_count() const { return count_; }
  size_t registered_classes() const { return classes_.size(); }
  // The screen was replaced: what was saved under the cursor is gone.
  void ScreenReplaced() { saved_.clear(); }
  void Reset();

 private:
  void Draw();
  void Undraw();

  ScreenHost& host_;
  bool software_ = false;
  int count_ = 0;
  Point position_{100, 100};
  CursorHandle current_ = kArrowCursor;
  std::set<std::string> classes_;
  std::vector<uint32_t> saved_;  // the box under a drawn software cursor
  Rect saved_box_;
};

class SimDisplay final : public ScreenHost {
 public:
  SimDisplay();
  PixelBuffer* Screen() override;
  void ShowDrawn(const Rect& area) override;
  bool SetMode(int32_t width, int32_t height, uint32_t bits) override;
  void RestoreMode() override;
  bool MousePresent() override { return mouse_present_; }
  bool RefusesDib() override { return refuses_dib_; }

  // The desktop as it starts: its size and layout (also what a restore returns to).
  void SetDesktop(int32_t width, int32_t height, const PixelLayout& layout);
  // The bit counts a mode change accepts, and those it sets in place of another.
  void SetAcceptedDepths(std::set<uint32_t> depths) { accepted_depths_ = std::move(depths); }
  void SetDepthGiven(uint32_t asked, uint32_t given) { depth_given_[asked] = given; }
  void SetMousePresent(bool present) { mouse_present_ = present; }
  void SetRefusesDib(bool refuses) { refuses_dib_ = refuses; }
  const std::vector<ModeChange>& mode_changes() const { return mode_changes_; }
  int restores() const { return restores_; }
  // The union of the areas shown since the last look, and how many times anything was shown.
  Rect TakeShown();
  int show_count() const { return show_count_; }

  MemoryGdi& gdi() { return gdi_; }
  MemoryDirectDrawDevice& direct_draw() { return direct_draw_; }
  SimCursor& cursor() { return cursor_; }
  void Reset();

 private:
  void Replace(int32_t width, int32_t height, const PixelLayout& layout);

  PixelBuffer screen_;
  int32_t desktop_width_ = 1024, desktop_height_ = 768;
  PixelLayout desktop_layout_;
  std::set<uint32_t> accepted_depths_{8, 16, 24, 32};
  std::map<uint32_t, uint32_t> depth_given_;
  bool mouse_present_ = true, refuses_dib_ = false;
  std::vector<ModeChange> mode_changes_;
  int restores_ = 0, show_count_ = 0;
  Rect shown_;
  MemoryGdi gdi_{*this};
  MemoryDirectDrawDevice direct_draw_{*this};
  SimCursor cursor_{*this};
};

}  // namespace vexa::platform::sim
