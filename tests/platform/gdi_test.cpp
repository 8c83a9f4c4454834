#include <gtest/gtest.h>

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
    window_ = GetPlatform().windows->CreateWindow(params);  // client 100 x 100 at (14, 43)
  }
  void TearDown() override {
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
  EXPECT_EQ(gdi().SetPixel(dc, 100, 0, 0x0000FF), CLR_INVALID);
  EXPECT_EQ(gdi().GetPixel(dc, 0, 0), 0x0000FFu);
  EXPECT_EQ(sim::Display().Screen()->Read(14, 43), 0xFF0000u);
  sim::Display().TakeShown();
  gdi().ReleaseDC(window_.get(), dc);
  EXPECT_EQ(sim::Display().TakeShown(), (Rect{14, 43, 15, 44}));
  dc = gdi().GetDC(window_.get());
  EXPECT_TRUE(gdi().PatBlt(dc, -5, -5, 4096, 4096, BLACKNESS));
  EXPECT_EQ(gdi().GetPixel(dc, 0, 0), 0u);
  gdi().ReleaseDC(window_.get(), dc);
  EXPECT_EQ(sim::Display().TakeShown(), (Rect{14, 43, 114, 143}));
}

TEST_F(SimGdiTest, SixteenBitDisplaysReportTheirMasksThroughACompatibleBitmap) {
  for (const PixelLayout& layout : {kLayout565, kLayout555}) {
    sim::Display().SetDesktop(640, 480, layout);
    DeviceContext* dc = gdi().GetDC(nullptr);
    EXPECT_EQ(gdi().GetDeviceCaps(dc, BITSPIXEL), 16);
    GdiBitmap* bitmap = gdi().CreateCompatibleBitmap(dc, 1, 1);
    BitmapInfo info{};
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
  info.header.height = -2;
  GdiBitmap* dib = gdi().CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits);
  ASSERT_NE(dib, nullptr);
  static_cast<uint32_t*>(bits)[4] = 0x123456;  // row 1, column 0
  EXPECT_EQ(gdi().SelectBitmap(memory, dib), nullptr);
  EXPECT_EQ(gdi().GetPixel(memory, 0, 1), 0x563412u);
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
      if (y == 13) {
        EXPECT_EQ(c, 0u);
      }
    }
  }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(ink + background, 1300);
  gdi().ReleaseDC(window_.get(), dc);
}

TEST_F(SimGdiTest, StretchingRepeatsOrDropsWholeRowsAndColumns) {
  PixelBuffer from, to;
  ASSERT_TRUE(from.Reset(4, 2, RgbLayout(32)));
  ASSERT_TRUE(to.Reset(6, 2, RgbLayout(32)));
  for (int32_t x = 0; x < 4; ++x) from.Write(x, 0, 10 + x), from.Write(x, 1, 20 + x);
  const Rect written = StretchCopy(to, Rect{-1, 0, 7, 4}, from, Rect{0, 0, 4, 2}, to.Bounds());
  EXPECT_EQ(written, (Rect{0, 0, 6, 2}));
  // Eight columns from four: each twice; the first is off the left edge.
  const uint32_t expected[6] = {10, 11, 11, 12, 12, 13};
  for (int32_t x = 0; x < 6; ++x) {
    EXPECT_EQ(to.Read(x, 0), expected[x]);
    EXPECT_EQ(to.Read(x, 1), expected[x]);  // source row 0 twice down
  }
  ASSERT_TRUE(to.Reset(2, 1, kLayout565));
  EXPECT_EQ(StretchCopy(to, to.Bounds(), from, Rect{0, 0, 4, 1}, to.Bounds()), Rect{});
}

}  // namespace
}  // namespace vexa::platform
