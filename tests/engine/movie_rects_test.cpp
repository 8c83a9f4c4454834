/*
 * Checks how ComputeChangedRects turns the movie's changedMap into rectangles in display
 * coordinates. The result is kept until the movie advances, so the test writes its own map after
 * DecodeFrame and before the first call that computes.
 */
#include <cstring>

#include "engine_fixture.h"

namespace vexa::testing {
namespace {

using MovieRects = EngineTest;

TEST_F(MovieRects, WorkedOutOncePerFrameFromTheMovieMap) {
  const std::vector<uint8_t> image = BuildEngineMovie({.width = 320, .height = 240, .frames = 2});
  Movie* movie = OpenImage(image, 4u << 28);  // shown at 640 x 480
  DecodeFrame(movie);
  std::memset(movie->changedMap, 0, movie->changedMapCount);
  movie->changedMap[0] = 1;                           // top left
  movie->changedMap[movie->changedMapCount - 1] = 1;  // bottom right
  movie->lastCopyFlags = 4u << 28;
  // This flag returns 0 and leaves the count at -1, still not worked out, so the next call
  // computes it.
  EXPECT_EQ(ComputeChangedRects(movie, kBufferWithoutPresentation), 0);
  EXPECT_EQ(movie->changedRectCount, -1);
  ASSERT_EQ(ComputeChangedRects(movie, 0), 2);
  EXPECT_EQ(movie->changedRects[0].x, 0);
  EXPECT_EQ(movie->changedRects[0].width, 32);
  // A 16-pixel block doubles to 32, so the last one starts at 640 - 32 = 608 and 480 - 32 = 448.
  EXPECT_EQ(movie->changedRects[1].x, 608);
  EXPECT_EQ(movie->changedRects[1].y, 448);
  EXPECT_EQ(movie->changedRects[1].height, 32);
  std::memset(movie->changedMap, 0, movie->changedMapCount);
  EXPECT_EQ(ComputeChangedRects(movie, 0), 2);  // the count of this frame, kept

  AdvanceFrame(movie);
  DecodeFrame(movie);
  std::memset(movie->changedMap, 0, movie->changedMapCount);
  movie->changedMap[5] = 1;
  // When stretched, one changed block yields the whole picture.
  ASSERT_EQ(ComputeChangedRects(movie, kBufferStretched), 1);
  EXPECT_EQ(movie->changedRects[0].width, 640);
  EXPECT_EQ(movie->changedRects[0].height, 480);
}

}  // namespace
}  // namespace vexa::testing
