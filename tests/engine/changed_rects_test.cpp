#include "engine/changed_rects.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/movie_file.h"

namespace vexa {
namespace {

// A picture's changed map with helpers to mark areas.
struct Picture {
  PlaneSizes planes;
  uint32_t width, height;
  std::vector<uint8_t> map;
  Picture(uint32_t w, uint32_t h)
      : planes(ComputePlaneSizes(w, h)),
        width(w),
        height(h),
        map(planes.lumaWidth / 16 * (planes.lumaHeight / 16) + 1, 0) {}
  uint32_t Columns() const { return planes.lumaWidth / 16; }
  void Mark(uint32_t column, uint32_t row) { map[row * Columns() + column] = 1; }
  ChangedArea Area(uint32_t option = 0, bool whole = false, uint32_t outW = 0, uint32_t outH = 0) {
    return {map.data(),
            Columns(),
            planes.lumaWidth,
            planes.lumaHeight,
            outW ? outW : width,
            outH ? outH : height,
            option,
            whole};
  }
};

std::vector<ChangedRect> Find(const ChangedArea& area) {
  ChangedRect rects[kMaxChangedRects];
  const int count = FindChangedRects(area, rects);
  return std::vector<ChangedRect>(rects, rects + count);
}

void ExpectRect(const ChangedRect& r, int32_t x, int32_t y, int32_t w, int32_t h) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
}

TEST(ChangedRects, NothingChanged) {
  Picture p(640, 480);
  EXPECT_TRUE(Find(p.Area()).empty());
}

TEST(ChangedRects, EverythingChangedIsOneRectangle) {
  Picture p(640, 480);
  std::fill(p.map.begin(), p.map.end() - 1, 1);
  const auto rects = Find(p.Area());
  ASSERT_EQ(rects.size(), 1u);
  ExpectRect(rects[0], 0, 0, 640, 480);
}

TEST(ChangedRects, OppositeCornersSplitIntoTwoBlocks) {
  Picture p(640, 480);
  p.Mark(39, 29);
  p.Mark(0, 0);
  const auto rects = Find(p.Area());
  ASSERT_EQ(rects.size(), 2u);
  ExpectRect(rects[0], 0, 0, 16, 16);
  ExpectRect(rects[1], 624, 464, 16, 16);
}

TEST(ChangedRects, SortedTopToBottomThenLeftToRight) {
  Picture p(320, 240);
  p.Mark(15, 2);
  p.Mark(3, 9);
  p.Mark(0, 2);
  const auto rects = Find(p.Area());
  ASSERT_EQ(rects.size(), 3u);
  ExpectRect(rects[0], 0, 32, 16, 16);
  ExpectRect(rects[1], 240, 32, 16, 16);
  ExpectRect(rects[2], 48, 144, 16, 16);
}

TEST(ChangedRects, DoubledDisplayScalesAndClips) {
  // 200 x 150 has luma 208 x 160; shown doubled at 400 x 300.
  Picture p(200, 150);
  p.Mark(12, 9);
  p.Mark(0, 0);
  auto rects = Find(p.Area(4, false, 400, 300));
  ASSERT_EQ(rects.size(), 2u);
  ExpectRect(rects[0], 0, 0, 32, 32);
  ExpectRect(rects[1], 384, 288, 16, 12);
  // Height only, and width only.
  rects = Find(p.Area(2, false, 200, 300));
  ExpectRect(rects[1], 192, 288, 8, 12);
  rects = Find(p.Area(3, false, 400, 150));
  ExpectRect(rects[1], 384, 144, 16, 6);
  rects = Find(p.Area(6));
  ExpectRect(rects[1], 192, 144, 8, 6);
}

TEST(ChangedRects, StretchingPresentationTakesTheWholePicture) {
  Picture p(320, 240);
  p.Mark(5, 5);
  const auto rects = Find(p.Area(0, true));
  ASSERT_EQ(rects.size(), 1u);
  ExpectRect(rects[0], 0, 0, 320, 240);
}

TEST(ChangedRects, AtMostEightCoverEveryMark) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    Picture p(16 * (1 + random() % 50), 16 * (1 + random() % 40));
    const uint32_t rows = p.planes.lumaHeight / 16;
    const int marks = static_cast<int>(random() % 30);
    for (int i = 0; i < marks; ++i) p.Mark(random() % p.Columns(), random() % rows);
    const auto rects = Find(p.Area());
    ASSERT_LE(rects.size(), 8u);
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < p.Columns(); ++c) {
        if (!p.map[r * p.Columns() + c]) continue;
        bool covered = false;
        for (const ChangedRect& rect : rects) {
          covered |= int32_t(c * 16) >= rect.x && int32_t(c * 16) < rect.x + rect.width &&
                     int32_t(r * 16) >= rect.y && int32_t(r * 16) < rect.y + rect.height;
        }
        ASSERT_TRUE(covered) << "round " << round << " block " << c << "," << r;
      }
    }
    for (size_t i = 1; i < rects.size(); ++i) {
      EXPECT_LE(int64_t{rects[i - 1].y} * 65536 + rects[i - 1].x,
                int64_t{rects[i].y} * 65536 + rects[i].x);
    }
    EXPECT_EQ(rects.empty(), marks == 0);
  }
}

}  // namespace
}  // namespace vexa
