// Every format code, display mode, colour and gray, path and conversion driver against the
// per-pixel reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/cpu_flags.h"
#include "convert/pixel_format.h"
#include "engine/copy_frame.h"
#include "engine/frame_pixels.h"
#include "picture.h"
#include "reference.h"
#include "video/mmx_state.h"

namespace vexa::test {
namespace {

constexpr size_t kGuard = 64;

// Converts into a zero-slack buffer of the output size with random contents and guard bytes
// around it, and checks every byte against the reference. The packed path runs where the
// processor mask allows it.
void CheckCase(Picture& picture, CopyCase c) {
  const uint32_t flags = c.code | c.mode << kCopyModeShift | (c.gray ? kCopyGray : 0) |
                         (c.swap ? kCopySwapChroma : 0) | (c.packed ? 0 : kCopyNoPacked) |
                         (c.whole ? kCopyWholeFrame : 0);
  c.packed = c.packed && ProcessorHasPackedIntegers() == 1;
  Movie& movie = picture.MovieFor(c.mode);
  PixelBufferLayout layout;
  ASSERT_TRUE(PixelBufferLayoutFor(movie, c.code, &layout));
  std::vector<uint8_t> before(kGuard + layout.bytes + kGuard);
  std::mt19937 random(c.code * 131 + c.mode);
  for (auto& b : before) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> after = before;
  ASSERT_EQ(CopyFrameToBuffer(&movie, after.data() + kGuard, static_cast<int32_t>(layout.pitch),
                              layout.rows, 0, 0, flags),
            0);
  EXPECT_EQ(MmxInUse, c.packed ? 1 : 0);
  EXPECT_TRUE(CheckCopy(picture, c, before, after, kGuard, layout.pitch, 0, 0))
      << "code " << c.code << " mode " << c.mode << " gray " << c.gray << " swap " << c.swap
      << " packed " << c.packed << " whole " << c.whole << " alpha " << picture.hasAlpha();
}

// With and without the 256-bit steps of the packed path.
class CopyMatrix : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SetCpuMask(GetParam() ? ~0u : ~uint32_t{kCpuAvx2}); }
  void TearDown() override { SetCpuMask(~0u); }
};

TEST_P(CopyMatrix, EveryFormatModeColourAndPathMatchesTheReference) {
  // Odd sizes with full blocks, a 32-column span, a single block column and both strips; in
  // mode 6 one full block row.
  Picture plain(53, 45, 1, false), withAlpha(53, 45, 2, true);
  plain.MarkRandomBlocks(3);
  withAlpha.MarkRandomBlocks(4);
  for (uint32_t code = 1; code <= 14; ++code) {
    for (Picture* picture : {&plain, &withAlpha}) {
      if (picture->hasAlpha() && (code < 5 || code > 8)) continue;
      for (uint32_t mode = 0; mode <= 7; ++mode) {
        for (int variant = 0; variant < 16; ++variant) {
          const CopyCase c = {code,
                              mode,
                              (variant & 1) != 0,
                              (variant & 2) != 0,
                              (variant & 4) != 0,
                              (variant & 8) != 0};
          CheckCase(*picture, c);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Changed blocks in runs of every length up to the width (17 block columns, 32-pixel steps and
// the 16-pixel ones after them), and across block 64, in the modes whose runs go through a
// family's band routine.
TEST_P(CopyMatrix, LongRunsOfChangedBlocksMatchTheReference) {
  Picture plain(277, 50, 5, false), withAlpha(277, 50, 6, true), wide(1062, 34, 8, false);
  for (Picture* picture : {&plain, &withAlpha, &wide}) {
    picture->MarkRandomBlocks(7);
    for (uint32_t column = 0; column < 17; ++column) picture->MarkBlock(column, 1);
    for (uint32_t column = 59; column < 66 && 16 * column < picture->width(); ++column) {
      picture->MarkBlock(column, 0);
    }
    for (uint32_t code = 1; code <= 14; ++code) {
      if (picture->hasAlpha() && (code < 5 || code > 8)) continue;
      for (uint32_t mode : {0u, 6u}) {
        for (bool packed : {false, true}) {
          CheckCase(*picture, {code, mode, false, code % 2 == 0, packed, false});
          if (HasFailure()) return;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Width, CopyMatrix, ::testing::Bool());

// The plane copy ignores display modes and the path: the decoded picture at the top left.
TEST(CopyMatrix, Yv12InEveryModeCopiesThePlanes) {
  Picture picture(53, 45, 1, false);
  for (uint32_t mode = 0; mode <= 7; ++mode) {
    for (int variant = 0; variant < 8; ++variant) {
      const bool gray = variant & 1, swap = variant & 2, plain = variant & 4;
      Movie& movie = picture.MovieFor(mode);
      PixelBufferLayout layout;
      ASSERT_TRUE(PixelBufferLayoutFor(movie, kFormatYV12, &layout));
      std::vector<uint8_t> buffer(layout.bytes, 0xEE);
      CopyFrameToBuffer(&movie, buffer.data(), static_cast<int32_t>(layout.pitch), layout.rows, 0,
                        0,
                        kFormatYV12 | mode << kCopyModeShift | (gray ? kCopyGray : 0) |
                            (swap ? kCopySwapChroma : 0) | (plain ? kCopyNoPacked : 0));
      const uint32_t chromaPitch = layout.pitch / 2;
      const uint8_t* planes[2] = {buffer.data() + size_t{layout.pitch} * layout.rows,
                                  buffer.data() + size_t{layout.pitch} * layout.rows +
                                      size_t{layout.rows} * chromaPitch / 2};
      for (uint32_t row = 0; row < layout.rows; ++row) {
        for (uint32_t column = 0; column < layout.pitch; ++column) {
          const bool inside = row < 44 && column < 52;  // the even part of 53 x 45
          ASSERT_EQ(buffer[size_t{row} * layout.pitch + column],
                    inside ? picture.Y(column, row) : 0xEE)
              << mode << " " << variant << " at " << column << "," << row;
          if (row % 2 || column % 2) continue;
          for (int p = 0; p < 2; ++p) {
            uint8_t expected = 0xEE;
            if (inside) {
              expected = gray                 ? 128
                         : ((p == 0) != swap) ? picture.Cr(column / 2, row / 2)
                                              : picture.Cb(column / 2, row / 2);
            }
            ASSERT_EQ(planes[p][size_t{row / 2} * chromaPitch + column / 2], expected);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexa::test
