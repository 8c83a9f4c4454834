/*
 * Runs the GDI calls against the simulated display and checks the pixels, rectangles and return
 * values that come back. A test that takes contexts or bitmaps through gdi() must give them back,
 * since TearDown counts what is still live. Two colour orders meet here: a ColourRef keeps red in
 * its low byte, while the screen and the 32-bit bitmaps keep it in bits 16 to 23. The last two
 * tests cover scaling, first by repeating pixels and then by blending them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "platform/sim/sim_backend.h"

namespace vexa::platform {
namespace {

class SimGdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Display().Reset();
    WindowParams params;
    params.x = 10;
    params.y = 20;
    params.width = 108;
    params.height = 127;
    // The frame takes 4 pixels at the left, right and bottom and 23 at the top: 108 - 8 = 100 and
    // 127 - 27 = 100.
    window_ = GetPlatform().windows->CreateWindow(params);  // client 100 x 100 at (14, 43)
  }
  void TearDown() override {
    // Counted before Reset puts the display back. window_ is still alive here and is destroyed
    // with the fixture afterwards.
    EXPECT_EQ(sim::Display().gdi().LiveContexts(), 0u);
    EXPECT_EQ(sim::Display().gdi().LiveBitmaps(), 0u);
    sim::Display().Reset();
  }
  Gdi& gdi() { return *GetPlatform().gdi; }
  std::unique_ptr<Window> window_;
};

TEST_F(SimGdiTest, WindowContextsDrawInsideTheClientAreaAndShowItOnRelease) {
  DeviceContext* dc = gdi().GetDC(window_.get());
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(gdi().SetPixel(dc, 0, 0, 0x0000FF), 0x0000FFu);
  // The client area ends at column 99, so this pixel is refused rather than drawn on the frame.
  EXPECT_EQ(gdi().SetPixel(dc, 100, 0, 0x0000FF), CLR_INVALID);
  EXPECT_EQ(gdi().GetPixel(dc, 0, 0), 0x0000FFu);
  EXPECT_EQ(sim::Display().Screen()->Read(14, 43), 0xFF0000u);
  // Discards what was shown before, so that the next call reports the release alone.
  sim::Display().TakeShown();
  gdi().ReleaseDC(window_.get(), dc);
  EXPECT_EQ(sim::Display().TakeShown(), (Rect{14, 43, 15, 44}));
  dc = gdi().GetDC(window_.get());
  EXPECT_TRUE(gdi().PatBlt(dc, -5, -5, 4096, 4096, BLACKNESS));
  EXPECT_EQ(gdi().GetPixel(dc, 0, 0), 0u);
  gdi().ReleaseDC(window_.get(), dc);
  // The fill was far larger than the client area; what is shown is clipped to its 100 x 100
  // pixels.
  EXPECT_EQ(sim::Display().TakeShown(), (Rect{14, 43, 114, 143}));
}

TEST_F(SimGdiTest, SixteenBitDisplaysReportTheirMasksThroughACompatibleBitmap) {
  for (const PixelLayout& layout : {kLayout565, kLayout555}) {
    sim::Display().SetDesktop(640, 480, layout);
    DeviceContext* dc = gdi().GetDC(nullptr);
    EXPECT_EQ(gdi().GetDeviceCaps(dc, BITSPIXEL), 16);
    GdiBitmap* bitmap = gdi().CreateCompatibleBitmap(dc, 1, 1);
    BitmapInfo info{};
    // With bit_count still 0, this call fills in the header. The second call finds BI_BITFIELDS
    // there and puts the colour masks in colours.
    EXPECT_EQ(gdi().GetDIBits(dc, bitmap, 0, 1, nullptr, &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(info.header.bit_count, 16);
    EXPECT_EQ(info.header.compression, BI_BITFIELDS);
    gdi().GetDIBits(dc, bitmap, 0, 1, nullptr, &info, DIB_RGB_COLORS);
    EXPECT_EQ(info.colours[0], layout.red);
    EXPECT_EQ(info.colours[1], layout.green);
    EXPECT_TRUE(gdi().DeleteBitmap(bitmap));
    gdi().ReleaseDC(nullptr, dc);
  }
}

TEST_F(SimGdiTest, DibSectionsAreTopDownAndSelectedBitmapsStay) {
  DeviceContext* screen = gdi().GetDC(nullptr);
  DeviceContext* memory = gdi().CreateCompatibleDC(screen);
  BitmapInfo info{};
  info.header = {40, 4, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  EXPECT_EQ(gdi().CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits), nullptr);  // bottom-up
  // A negative height means that rows run from the top, which is the order accepted here.
  info.header.height = -2;
  GdiBitmap* dib = gdi().CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits);
  ASSERT_NE(dib, nullptr);
  static_cast<uint32_t*>(bits)[4] = 0x123456;  // row 1, column 0
  // Returns the bitmap that was selected before; a new memory context has none.
  EXPECT_EQ(gdi().SelectBitmap(memory, dib), nullptr);
  EXPECT_EQ(gdi().GetPixel(memory, 0, 1), 0x563412u);
  // A selected bitmap cannot be deleted, so it is swapped out for null first.
  EXPECT_FALSE(gdi().DeleteBitmap(dib));
  EXPECT_EQ(gdi().SelectBitmap(memory, nullptr), dib);
  EXPECT_TRUE(gdi().DeleteBitmap(dib));
  gdi().DeleteDC(memory);
  gdi().ReleaseDC(nullptr, screen);
}

TEST_F(SimGdiTest, TextIsMeasuredAndDrawnOverItsBackground) {
  DeviceContext* dc = gdi().GetDC(window_.get());
  TextSize size;
  ASSERT_TRUE(gdi().GetTextExtent(dc, "Fre: 2000", 9, &size));
  EXPECT_EQ(size.width, 9 * 7);
  EXPECT_EQ(size.height, 13);
  ASSERT_TRUE(gdi().TextOutOpaque(dc, 2, 0, Rect{0, 0, 100, 13}, "II", 2, 0xFFFFFF, 0x808080));
  int ink = 0, background = 0;
  for (int32_t y = 0; y < 14; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      const ColourRef c = gdi().GetPixel(dc, x, y);
      ink += c == 0xFFFFFF;
      background += c == 0x808080;
      // The row just below the rectangle must stay untouched.
      if (y == 13) {
        EXPECT_EQ(c, 0u);
      }
    }
  }
  EXPECT_GT(ink, 10);
  // The rectangle has 100 x 13 pixels, each either ink or background, so none kept its old colour.
  EXPECT_EQ(ink + background, 1300);
  gdi().ReleaseDC(window_.get(), dc);
}

TEST_F(SimGdiTest, StretchingRepeatsOrDropsWholeRowsAndColumns) {
  PixelBuffer from, to;
  ASSERT_TRUE(from.Reset(4, 2, RgbLayout(32)));
  ASSERT_TRUE(to.Reset(6, 2, RgbLayout(32)));
  for (int32_t x = 0; x < 4; ++x) from.Write(x, 0, 10 + x), from.Write(x, 1, 20 + x);
  // Stretches 4 x 2 pixels to 8 x 4, starting one column left of the target. Target column x takes
  // source column (x + 1) / 2, and both rows left after clipping come from source row 0.
  const Rect written = StretchCopy(to, Rect{-1, 0, 7, 4}, from, Rect{0, 0, 4, 2}, to.Bounds());
  EXPECT_EQ(written, (Rect{0, 0, 6, 2}));
  // Eight columns from four: each twice; the first is off the left edge.
  const uint32_t expected[6] = {10, 11, 11, 12, 12, 13};
  for (int32_t x = 0; x < 6; ++x) {
    EXPECT_EQ(to.Read(x, 0), expected[x]);
    EXPECT_EQ(to.Read(x, 1), expected[x]);  // source row 0 twice down
  }
  ASSERT_TRUE(to.Reset(2, 1, kLayout565));
  // The two buffers differ in pixel layout, so the copy is refused and the empty rectangle says
  // that nothing was written.
  EXPECT_EQ(StretchCopy(to, to.Bounds(), from, Rect{0, 0, 4, 1}, to.Bounds()), Rect{});
}

// The expected colours are worked out in floating point from area alone, then compared channel by
// channel with what StretchBlt drew.
TEST_F(SimGdiTest, HalftoneStretchingBlendsTheFourNearestSamplesOfTheSourceArea) {
  // A 3 x 2 source area, inside a larger bitmap whose other pixels must never be taken.
  const ColourRef area[2][3] = {{0x000000, 0xFFFFFF, 0x0000FF}, {0xFFFFFF, 0x00FF00, 0x000000}};
  for (const PixelLayout& layout : {RgbLayout(32), RgbLayout(24), kLayout565}) {
    DeviceContext* window = gdi().GetDC(window_.get());
    DeviceContext* memory = gdi().CreateCompatibleDC(window);
    BitmapInfo info{};
    info.header = {sizeof(BitmapInfoHeader), 5, -4, 1, static_cast<uint16_t>(layout.bits),
                   layout.bits == 24 ? BI_RGB : BI_BITFIELDS, 0, 0, 0, 0, 0};
    info.colours[0] = layout.red;
    info.colours[1] = layout.green;
    info.colours[2] = layout.blue;
    // Gives the display the bitmap's layout, so that source and target pixels have the same form.
    sim::Display().SetDesktop(1024, 768, layout);
    GdiBitmap* bitmap = gdi().CreateDIBSection(memory, &info, DIB_RGB_COLORS, nullptr);
    ASSERT_NE(bitmap, nullptr);
    GdiBitmap* replaced = gdi().SelectBitmap(memory, bitmap);
    for (int32_t y = 0; y < 4; ++y) {
      // A sample taken from outside the area would mix this grey into the result.
      for (int32_t x = 0; x < 5; ++x) gdi().SetPixel(memory, x, y, 0x808080);  // outside
    }
    for (int32_t y = 0; y < 2; ++y) {
      for (int32_t x = 0; x < 3; ++x) gdi().SetPixel(memory, 1 + x, 1 + y, area[y][x]);
    }
    // As in Win32, the result is the mode being replaced, which is 1 by default.
    ASSERT_EQ(gdi().SetStretchBltMode(window, STRETCH_HALFTONE), 1);
    EXPECT_TRUE(gdi().StretchBlt(window, 0, 0, 7, 5, memory, 1, 1, 3, 2, SRCCOPY));
    // Each destination centre maps into the area; the area's edges repeat beyond it.
    const auto channel = [&](double sx, double sy, int shift) {
      sx = std::clamp(sx, 0.0, 2.0);
      sy = std::clamp(sy, 0.0, 1.0);
      const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      const int x1 = std::min(x0 + 1, 2), y1 = std::min(y0 + 1, 1);
      const auto at = [&](int x, int y) { return double(area[y][x] >> shift & 0xFF); };
      const double fx = sx - x0, fy = sy - y0;
      return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
             (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
    };
    // A 5-bit field is 8 apart in 8 bits and reads back without its low bits (white as 248);
    // 16-bit pixels blend with weights in 1/32.
    const double tolerance = layout.bits == 16 ? 12 : 1.5;
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < 7; ++x) {
        const ColourRef got = gdi().GetPixel(window, x, y);
        for (int shift : {0, 8, 16}) {
          // Centres lie half a pixel in: x = 0 maps to -0.29 and is clamped to column 0, x = 3
          // maps to 1 and y = 2 to 0.5. Pixel (3, 2) is thus half 0xFFFFFF and half 0x00FF00,
          // giving red 127.5 and green 255.
          const double want = channel((x + 0.5) * 3 / 7 - 0.5, (y + 0.5) * 2 / 5 - 0.5, shift);
          EXPECT_NEAR(double(got >> shift & 0xFF), want, tolerance)
              << layout.bits << " bits at " << x << "," << y << " shift " << shift;
        }
      }
    }
    // The bitmap has to leave the context before it can be deleted.
    gdi().SelectBitmap(memory, replaced);
    gdi().DeleteBitmap(bitmap);
    gdi().DeleteDC(memory);
    gdi().ReleaseDC(window_.get(), window);
  }
}

}  // namespace
}  // namespace vexa::platform
