/*
 * Pins the arithmetic that turns a width or height switch, given as a ratio, into a size in
 * pixels, a scaling class, a doubling option for the copy and a centred position. The functions
 * are plain calculations, so each expectation stands alone and no window is made.
 */
#include "player/output_size.h"

#include <gtest/gtest.h>

#include "display/buffer_flags.h"

namespace vexa {
namespace {

TEST(OutputSize, FollowsTheRatioAndNamesItsStretch) {
  const struct {
    int32_t n, d;
    uint32_t source, screen;
    uint32_t size, classBit;
  } cases[] = {
      {0, 0, 320, 1024, 320, 0},                              // no switch
      {7, 0, 320, 1024, 320, 0},                              // no denominator: the source size
      {-1, 1, 320, 1024, 1024, BUFFER_WIDTH_ENLARGE_RATIO},   // the screen
      {-2, 1, 320, 1024, 640, BUFFER_WIDTH_ENLARGE_INTEGER},  // twice
      {-3, 2, 320, 1024, 480, BUFFER_WIDTH_ENLARGE_RATIO},    // one and a half
      {160, 1, 320, 1024, 160, BUFFER_WIDTH_SHRINK_INTEGER},
      {300, 1, 320, 1024, 300, BUFFER_WIDTH_SHRINK_RATIO},
      {25, 2, 320, 1024, 12, BUFFER_WIDTH_SHRINK_RATIO},  // 12.5 pixels: 12
      {320, 1, 320, 1024, 320, 0},
      {1, 2, 320, 1024, 1, BUFFER_WIDTH_SHRINK_INTEGER},  // below a pixel: one
      {-1, 1, 1024, 1024, 1024, 0},
  };
  for (const auto& c : cases) {
    // Starts at 1 so that the rows expecting 0 prove the function writes a result even when
    // nothing is scaled.
    uint32_t classBit = 1;
    EXPECT_EQ(OutputSize(c.n, c.d, c.source, c.screen, kWidthClasses, &classBit), c.size)
        << c.n << "/" << c.d;
    EXPECT_EQ(classBit, c.classBit) << c.n << "/" << c.d;
  }
  uint32_t classBit = 0;
  EXPECT_EQ(OutputSize(-2, 1, 240, 768, kHeightClasses, &classBit), 480u);
  EXPECT_EQ(classBit, BUFFER_HEIGHT_ENLARGE_INTEGER);
}

TEST(OutputSize, DoublingIsLeftToTheCopyWhereItFits) {
  // The result tells which directions double: 4 for both, 3 for the width alone, 1 for the height
  // alone. It is 0 for no change and for a size one row off, as 481 is.
  EXPECT_EQ(DoublingOption(320, 240, 640, 480), 4u);
  EXPECT_EQ(DoublingOption(320, 240, 320, 480), 1u);
  EXPECT_EQ(DoublingOption(320, 240, 640, 240), 3u);
  EXPECT_EQ(DoublingOption(320, 240, 640, 481), 0u);
  EXPECT_EQ(DoublingOption(320, 240, 320, 240), 0u);
}

TEST(OutputSize, CentringRoundsAcrossToFourPixels) {
  EXPECT_EQ(CentredX(328, 1024, 4), 348);  // 348 exactly
  EXPECT_EQ(CentredX(330, 1024, 4), 344);  // 347 rounded down
  EXPECT_EQ(CentredY(267, 768, 23), 250);  // 250.5, not rounded to four
  EXPECT_EQ(CentredX(2000, 1024, 4), -4);  // wider than the screen: the client at the edge
  EXPECT_EQ(CentredY(900, 768, 23), -23);
}

}  // namespace
}  // namespace vexa
