/*
 * Checks the built-in clip first through its header and index and then through the picture its one
 * frame decodes to, in that order because the frame walk needs the offsets that the image check
 * delivers.
 */
#include "engine/closing_clip.h"

#include <gtest/gtest.h>

#include "format/movie_file.h"
#include "support/video_streams.h"

namespace vexa {
namespace {

TEST(ClosingClip, IsOneKeyFrameOfTheArtAtTenFramesPerSecond) {
  const uint8_t* clip = GetClosingClip();
  // The size field at byte 4 leaves out the first 8 bytes of the image, so they are added back to
  // get its whole length.
  const uint32_t size = LoadLE32(clip + 4) + 8;
  MovieImage image;
  ASSERT_EQ(CheckMovieImage(clip, size, &image), nullptr);
  const MovieHeader& h = image.header;
  EXPECT_EQ(std::string(h.magic, 4), "VXAi");
  EXPECT_EQ(h.width, 224u);
  EXPECT_EQ(h.height, 252u);
  EXPECT_EQ(h.frameCount, 1u);
  EXPECT_EQ(h.rateNumerator, 10u);
  EXPECT_EQ(h.rateDenominator, 1u);
  EXPECT_EQ(h.trackCount, 0u);
  EXPECT_EQ(h.videoFlags, 0u);
  EXPECT_TRUE(image.index.IsKeyFrame(0));

  TrackPacket video;
  const uint32_t start = image.index.Offset(0);
  ASSERT_EQ(WalkFrame(clip + start, image.index.Offset(1) - start, 0, nullptr, &video), nullptr);
  testing::FrameBuffers buffers(224, 252);
  ASSERT_TRUE(buffers.Decode(std::vector<uint8_t>(video.data, video.data + video.length), 0, 0));
  // The gold title on the dark blue ground: a stroke of its V, and the ground beside it.
  const std::vector<uint8_t> y = buffers.Plane(buffers.current, 0);
  const uint32_t stride = buffers.lumaStride;
  // Row 7 * 4 + 8 = 36: column 24 must be bright and column 8 dark.
  EXPECT_GT(y[(7 * 4 + 8) * stride + 5 * 4 + 4], 170);
  EXPECT_LT(y[(7 * 4 + 8) * stride + 2 * 4], 60);
}

}  // namespace
}  // namespace vexa
