// Display buffers opened on the simulated desktop, in a simulated window, closed again at the
// end of each test with the process-wide display state forgotten.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/display_buffer.h"
#include "display/display_state.h"
#include "platform/platform.h"
#include "platform/sim/sim_backend.h"

namespace vexa::testing {

// Blits that stretch and shrink both ways.
inline constexpr uint32_t kAnyBlit =
    platform::DDFXCAPS_BLTSTRETCHX | platform::DDFXCAPS_BLTSHRINKX |
    platform::DDFXCAPS_BLTSTRETCHY | platform::DDFXCAPS_BLTSHRINKY;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplayState();
    platform::sim::Windows().Reset();
    platform::sim::Display().Reset();
    window_ = MakeWindow(100, 50, 320, 240);
  }
  void TearDown() override {
    for (DisplayBuffer* buffer : buffers_) CloseDisplayBuffer(buffer);
    buffers_.clear();
    window_.reset();
    ResetDisplayState();
    platform::sim::Display().Reset();
  }

  // A captioned window whose client area is width x height at (x + 4, y + 23).
  static std::unique_ptr<platform::Window> MakeWindow(int32_t x, int32_t y, int32_t width,
                                                      int32_t height) {
    platform::WindowParams params;
    params.x = x;
    params.y = y;
    params.width = width + 8;
    params.height = height + 27;
    params.visible = true;
    return platform::GetPlatform().windows->CreateWindow(params);
  }

  static platform::sim::SimDisplay& Sim() { return platform::sim::Display(); }
  static platform::DirectDrawMachine& Machine() { return Sim().direct_draw().machine(); }
  static const platform::DirectDrawCounts& Counts() { return Sim().direct_draw().counts(); }
  static void SetDesktop(const platform::PixelLayout& layout, int32_t width = 1024,
                         int32_t height = 768) {
    Sim().SetDesktop(width, height, layout);
  }
  // DirectDraw with every surface kind and the given effects capabilities.
  static void WithDirectDraw(uint32_t fxCaps = 0, bool overlays = true, bool yuv = true) {
    Machine().library_present = true;
    Machine().fx_caps = fxCaps;
    Machine().overlays = overlays;
    Machine().yuv_offscreen = yuv;
  }

  DisplayBuffer* Open(uint32_t width, uint32_t height, uint32_t flags,
                      platform::Window* window = nullptr) {
    DisplayBuffer* buffer =
        OpenDisplayBuffer(window != nullptr ? window : window_.get(), width, height, flags);
    if (buffer != nullptr) buffers_.push_back(buffer);
    return buffer;
  }
  void Close(DisplayBuffer* buffer) {
    std::erase(buffers_, buffer);
    CloseDisplayBuffer(buffer);
  }

  std::unique_ptr<platform::Window> window_;
  std::vector<DisplayBuffer*> buffers_;
};

}  // namespace vexa::testing
