#include "display/presentation.h"
#include "display/display_fixture.h"
#include "display/window_placement.h"

namespace vexa::testing {
namespace {

using namespace platform;

// Fills the DIB with a pattern whose every pixel differs from its neighbours.
void Paint(DisplayBuffer* buffer) {
  ASSERT_TRUE(LockDisplayBuffer(buffer));
  for (uint32_t y = 0; y < buffer->frameHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(buffer->destination + y * buffer->pitch);
    for (uint32_t x = 0; x < buffer->frameWidth; ++x) row[x] = (y << 12) | x | 0x800000;
  }
  UnlockDisplayBuffer(buffer);
}

TEST_F(DisplayTest, TheDibIsStretchedOntoTheWindowByNearestSampling) {
  DisplayBuffer* buffer = Open(64, 48, kBlitDib);
  ASSERT_NE(buffer, nullptr);
  Paint(buffer);
  SetDisplayBufferPosition(buffer, 6, 2);
  ASSERT_EQ(SetPresentSize(buffer, 128, 72), 1);  // twice across, one and a half down
  PresentDisplayBuffer(buffer, nullptr, 1);
  const PixelBuffer& screen = *Sim().Screen();
  const int32_t left = 104 + 6, top = 73 + 2;
  for (int32_t y = 0; y < 72; ++y) {
    for (int32_t x = 0; x < 128; ++x) {
      // A row whose centre falls on the edge of two source rows takes the first.
      const uint32_t sx = static_cast<uint32_t>(x) / 2,
                     sy = (static_cast<uint32_t>(2 * y + 1) * 48 - 1) / 144;
      ASSERT_EQ(screen.Read(left + x, top + y), (sy << 12) | sx | 0x800000) << x << "," << y;
    }
  }
  EXPECT_EQ(screen.Read(left - 1, top), 0u);
  EXPECT_EQ(screen.Read(left + 128, top), 0u);
  EXPECT_EQ(Sim().TakeShown(), (Rect{left, top, left + 128, top + 72}));
}

TEST_F(DisplayTest, ARectangleIsPresentedAtItsScaledPlace) {
  DisplayBuffer* buffer = Open(64, 64, kBlitDib);
  ASSERT_NE(buffer, nullptr);
  Paint(buffer);
  ASSERT_EQ(SetPresentSize(buffer, 128, 128), 1);
  Sim().TakeShown();
  PresentDisplayBuffer(buffer, nullptr, 0);
  EXPECT_TRUE(Sim().TakeShown().Empty());
  const ChangedRect rect{16, 16, 16, 16};
  PresentDisplayBuffer(buffer, &rect, 1);
  EXPECT_EQ(Sim().TakeShown(), (Rect{104 + 32, 73 + 32, 104 + 64, 73 + 64}));
  EXPECT_EQ(Sim().Screen()->Read(104 + 32, 73 + 32), (16u << 12) | 16 | 0x800000);
  EXPECT_EQ(Sim().Screen()->Read(104 + 63, 73 + 63), (31u << 12) | 31 | 0x800000);
  EXPECT_EQ(Sim().Screen()->Read(104 + 31, 73 + 32), 0u);
}

TEST_F(DisplayTest, AnOffscreenSurfaceIsBlittedInsideTheWindowOnly) {
  WithDirectDraw(DDFXCAPS_BLTSTRETCHXN | DDFXCAPS_BLTSTRETCHYN);
  DisplayBuffer* buffer = Open(200, 150, kBlitOffscreenVideo);
  ASSERT_NE(buffer, nullptr);
  Paint(buffer);
  ASSERT_EQ(SetPresentSize(buffer, 400, 300), 1);
  PresentDisplayBuffer(buffer, nullptr, 1);
  const PixelBuffer& screen = *Sim().Screen();
  EXPECT_EQ(screen.Read(104, 73), 0x800000u);
  EXPECT_EQ(screen.Read(104 + 319, 73 + 239), (119u << 12) | 159 | 0x800000);
  // The clipper keeps the blit inside the 320 x 240 client area.
  EXPECT_EQ(screen.Read(104 + 320, 73), 0u);
  EXPECT_EQ(screen.Read(104, 73 + 240), 0u);
}

TEST_F(DisplayTest, ASmoothDibBlendsAndPresentsTheWholeFrame) {
  DisplayBuffer* buffer = Open(64, 48, kBlitDib);
  ASSERT_NE(buffer, nullptr);
  Paint(buffer);
  const PixelBuffer& screen = *Sim().Screen();
  const int32_t left = 104, top = 73;
  const auto read = [&](int32_t x, int32_t y) { return screen.Read(left + x, top + y); };

  SetSmoothScaling(buffer, true);
  PresentDisplayBuffer(buffer, nullptr, 1);  // at the frame's own size nothing blends
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(read(x, y), (uint32_t(y) << 12) | x | 0x800000);
  }

  // Columns of 0 and 255 in the low byte: blending shows between them.
  ASSERT_TRUE(LockDisplayBuffer(buffer));
  for (uint32_t y = 0; y < 48; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(buffer->destination + y * buffer->pitch);
    for (uint32_t x = 0; x < 64; ++x) row[x] = x & 1 ? 0xFF : 0;
  }
  UnlockDisplayBuffer(buffer);
  ASSERT_EQ(SetPresentSize(buffer, 128, 96), 1);
  Sim().TakeShown();
  const ChangedRect rect{16, 16, 16, 16};
  PresentDisplayBuffer(buffer, &rect, 1);
  // A pixel depends on its neighbours: the whole frame is shown again.
  EXPECT_EQ(Sim().TakeShown(), (Rect{left, top, left + 128, top + 96}));
  // Destination column x samples the source at x / 2 - 1/4: a quarter or three quarters of
  // the way from one column to the next; the edges repeat.
  const uint32_t expected[6] = {0, 64, 191, 191, 64, 64};
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(read(x, 30), expected[x]) << x;
  EXPECT_EQ(read(127, 30), 255u);
  Paint(buffer);

  SetSmoothScaling(buffer, false);
  PresentDisplayBuffer(buffer, nullptr, 1);
  // Nearest sampling at twice the size: every sample exactly as a 2 x 2 square.
  for (int32_t y = 0; y < 96; ++y) {
    for (int32_t x = 0; x < 128; ++x) {
      ASSERT_EQ(read(x, y), (uint32_t(y / 2) << 12) | uint32_t(x / 2) | 0x800000) << x << "," << y;
    }
  }
}

TEST_F(DisplayTest, APictureFitsInItsShapeCentred) {
  const struct {
    uint32_t width, height;
    Rect area, fitted;
  } cases[] = {
      {320, 240, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
      {64, 36, {0, 0, 1024, 768}, {0, 96, 1024, 672}},   // bars above and below
      {4, 3, {0, 20, 400, 120}, {133, 20, 266, 120}},    // beside, below a band
      {1, 1, {0, 0, 5, 2}, {1, 0, 3, 2}},
      {0, 10, {0, 0, 5, 2}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitPicture(c.width, c.height, c.area), c.fitted) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace vexa::testing
