// Every format code, display mode, colour and gray, path and conversion driver against the
// per-pixel reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "convert/copy_frame.h"
#include "convert/frame_pixels.h"
#include "convert/wide_vectors.h"
#include "picture.h"
#include "reference.h"
#include "video/mmx_state.h"

namespace vexa::test {
namespace {

constexpr size_t kGuard = 64;

// Converts into a zero-slack buffer of the output size with random contents and guard bytes
// around it, and checks every byte against the reference.
void CheckCase(Picture& picture, const CopyCase& c) {
  Movie& movie = picture.MovieFor(c.mode);
  PixelBufferLayout layout;
  ASSERT_TRUE(PixelBufferLayoutFor(movie, c.code, &layout));
  std::vector<uint8_t> before(kGuard + layout.bytes + kGuard);
  std::mt19937 random(c.code * 131 + c.mode);
  for (auto& b : before) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> after = before;
  const uint32_t flags = c.code | c.mode << kCopyModeShift | (c.gray ? kCopyGray : 0) |
                         (c.swap ? kCopySwapChroma : 0) | (c.packed ? 0 : kCopyNoPacked) |
                         (c.whole ? kCopyWholeFrame : 0);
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
  void SetUp() override { AllowWideVectors(GetParam()); }
  void TearDown() override { AllowWideVectors(true); }
};

TEST_P(CopyMatrix, EveryFormatModeColourAndPathMatchesTheReference) {
  ASSERT_EQ(ProcessorHasPackedIntegers(), 1);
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

INSTANTIATE_TEST_SUITE_P(Width, CopyMatrix, ::testing::Bool());

}  // namespace
}  // namespace vexa::test
