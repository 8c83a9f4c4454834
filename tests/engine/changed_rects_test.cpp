/*
 * Checks how a map of changed 16x16 blocks turns into a short list of rectangles in output
 * coordinates. A table of fixed maps pins down scaling, clipping and order for each display
 * option, and random maps then check the general rules: at most eight rectangles, every marked
 * block covered, sorted from top to bottom and left to right, and none for an empty map.
 */
#include "engine/changed_rects.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/movie_file.h"

namespace vexa {
namespace {

// A picture's changed map with helpers to mark areas.
struct Picture {
  // Must stay declared before map, whose size is computed from it; members are initialised in the
  // order of declaration.
  PlaneSizes planes;
  uint32_t width, height;
  // One byte per block, row by row, and one spare byte at the end. 200 x 150 has 13 * 10 blocks,
  // so the map holds 131 bytes.
  std::vector<uint8_t> map;
  Picture(uint32_t w, uint32_t h)
      : planes(ComputePlaneSizes(w, h)),
        width(w),
        height(h),
        map(planes.lumaWidth / 16 * (planes.lumaHeight / 16) + 1, 0) {}
  uint32_t Columns() const { return planes.lumaWidth / 16; }
  void Mark(uint32_t column, uint32_t row) { map[row * Columns() + column] = 1; }
  // An output size of 0 stands for the picture's own size. The area points into map, so the
  // Picture must outlive it.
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

struct Block {
  uint32_t column, row;
};

struct RectCase {
  const char* name;
  uint32_t width, height;
  std::vector<Block> marks;  // none and all: every block
  bool all;
  uint32_t option;
  bool whole;
  uint32_t outW, outH;  // 0: the picture's size
  std::vector<ChangedRect> expected;
};

// Block (12, 9) of the 200 x 150 picture starts at 192, 144. Doubled, it becomes 32 x 32 at 384,
// 288, and the 400 x 300 output cuts it to 16 x 12. Without scaling, the same block is cut to 8 x
// 6.
TEST(ChangedRects, FoundForEachMapAndDisplay) {
  // 200 x 150 has luma 208 x 160; doubled it shows at 400 x 300.
  // clang-format off
  const RectCase cases[] = {
      {"nothing changed", 640, 480, {}, false, 0, false, 0, 0, {}},
      {"everything changed", 640, 480, {}, true, 0, false, 0, 0, {{0, 0, 640, 480}}},
      {"opposite corners", 640, 480, {{39, 29}, {0, 0}}, false, 0, false, 0, 0,
       {{0, 0, 16, 16}, {624, 464, 16, 16}}},
      {"top to bottom, then left to right", 320, 240, {{15, 2}, {3, 9}, {0, 2}}, false, 0, false,
       0, 0, {{0, 32, 16, 16}, {240, 32, 16, 16}, {48, 144, 16, 16}}},
      {"doubled, clipped", 200, 150, {{12, 9}, {0, 0}}, false, 4, false, 400, 300,
       {{0, 0, 32, 32}, {384, 288, 16, 12}}},
      {"doubled height", 200, 150, {{12, 9}, {0, 0}}, false, 2, false, 200, 300,
       {{0, 0, 16, 32}, {192, 288, 8, 12}}},
      {"doubled width", 200, 150, {{12, 9}, {0, 0}}, false, 3, false, 400, 150,
       {{0, 0, 32, 16}, {384, 144, 16, 6}}},
      {"option 6", 200, 150, {{12, 9}, {0, 0}}, false, 6, false, 0, 0,
       {{0, 0, 16, 16}, {192, 144, 8, 6}}},
      {"stretching presentation", 320, 240, {{5, 5}}, false, 0, true, 0, 0, {{0, 0, 320, 240}}},
  };
  // clang-format on
  for (const RectCase& c : cases) {
    Picture p(c.width, c.height);
    // The spare byte at the end belongs to no block and stays 0.
    if (c.all) std::fill(p.map.begin(), p.map.end() - 1, 1);
    for (const Block& b : c.marks) p.Mark(b.column, b.row);
    const std::vector<ChangedRect> rects = Find(p.Area(c.option, c.whole, c.outW, c.outH));
    // Stops on a wrong count, since the loop below indexes both lists by the same number.
    ASSERT_EQ(rects.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < rects.size(); ++i) {
      const ChangedRect &r = rects[i], &e = c.expected[i];
      EXPECT_EQ(r.x, e.x) << c.name << " rect " << i;
      EXPECT_EQ(r.y, e.y) << c.name << " rect " << i;
      EXPECT_EQ(r.width, e.width) << c.name << " rect " << i;
      EXPECT_EQ(r.height, e.height) << c.name << " rect " << i;
    }
  }
}

TEST(ChangedRects, AtMostEightCoverEveryMark) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // Whole blocks, 1 to 50 across and 1 to 40 down, so nothing is clipped here.
    Picture p(16 * (1 + random() % 50), 16 * (1 + random() % 40));
    const uint32_t rows = p.planes.lumaHeight / 16;
    const int marks = static_cast<int>(random() % 30);
    // The same block may be marked twice, so marks is an upper limit of the blocks set; it is 0
    // exactly when the map is empty.
    for (int i = 0; i < marks; ++i) p.Mark(random() % p.Columns(), random() % rows);
    const auto rects = Find(p.Area());
    ASSERT_LE(rects.size(), 8u);
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < p.Columns(); ++c) {
        if (!p.map[r * p.Columns() + c]) continue;
        bool covered = false;
        for (const ChangedRect& rect : rects) {
          // A block counts as covered when its top left sample lies in a rectangle; right and
          // bottom edges are exclusive.
          covered |= int32_t(c * 16) >= rect.x && int32_t(c * 16) < rect.x + rect.width &&
                     int32_t(r * 16) >= rect.y && int32_t(r * 16) < rect.y + rect.height;
        }
        ASSERT_TRUE(covered) << "round " << round << " block " << c << "," << r;
      }
    }
    for (size_t i = 1; i < rects.size(); ++i) {
      // The row weighs 65536 and x stays far below that, so comparing the sums compares y first
      // and then x.
      EXPECT_LE(int64_t{rects[i - 1].y} * 65536 + rects[i - 1].x,
                int64_t{rects[i].y} * 65536 + rects[i].x);
    }
    EXPECT_EQ(rects.empty(), marks == 0);
  }
}

}  // namespace
}  // namespace vexa
