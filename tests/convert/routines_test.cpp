// Every packed group routine against its plain twin on random input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/cpu_flags.h"
#include "convert/colour_tables.h"
#include "convert/conversion_context.h"
#include "convert/pixel_format.h"
#include "reference.h"

namespace vexa::test {
namespace {

// What one run left behind: both destination lines and how far the routine moved its pointers.
struct Output {
  std::vector<uint8_t> line0, line1;
  ptrdiff_t yAdvance, chromaAdvance, alphaAdvance, lineAdvance;
};

struct Input {
  std::vector<uint8_t> y0, y1, cb, cr, alpha0, alpha1;
};

// Runs one routine over two rows on fresh lines and derives the advances from the pointers it
// leaves in the context. The second row's luma and line pointers must move as far as the first's,
// and cr as far as cb. These checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
Output RunGroups(GroupRoutine routine, const Input& in, uint32_t groups, size_t lineBytes,
                 bool withAlpha, bool wideVectors) {
  Output run{
      std::vector<uint8_t>(lineBytes, 0xA5), std::vector<uint8_t>(lineBytes, 0xA5), 0, 0, 0, 0};
  ConversionContext c;
  c.wideVectors = wideVectors;
  c.line0 = run.line0.data();
  c.line1 = run.line1.data();
  c.y0 = in.y0.data();
  c.y1 = in.y1.data();
  c.cb = in.cb.data();
  c.cr = in.cr.data();
  c.alpha0 = withAlpha ? in.alpha0.data() : nullptr;
  c.alpha1 = withAlpha ? in.alpha1.data() : nullptr;
  routine(c, groups);
  run.yAdvance = c.y0 - in.y0.data();
  EXPECT_EQ(c.y1 - in.y1.data(), run.yAdvance);
  run.chromaAdvance = c.cb - in.cb.data();
  EXPECT_EQ(c.cr - in.cr.data(), run.chromaAdvance);
  // Stays 0 without alpha, so the twins compare equal there.
  run.alphaAdvance = withAlpha ? c.alpha0 - in.alpha0.data() : 0;
  run.lineAdvance = c.line0 - run.line0.data();
  EXPECT_EQ(c.line1 - run.line1.data(), run.lineAdvance);
  return run;
}

struct FamilyCase {
  uint32_t code;
  bool alpha;
};

// One family per entry; the 16-bit family under every 16-bit layout.
constexpr FamilyCase kFamilies[] = {{3, false}, {4, false},  {5, true},   {6, true},
                                    {1, false}, {2, false},  {7, false},  {8, false},
                                    {9, false}, {10, false}, {11, false}, {12, false},
                                    {7, true},  {8, true},   {13, false}, {14, false}};

// With and without the 256-bit steps, where the processor has them.
class PackedRoutines : public ::testing::TestWithParam<bool> {
 protected:
  // On a processor without AVX2 both parameter values give false, so the suite still runs there.
  bool WideVectors() const { return GetParam() && (ProcessorCpuFlags() & kCpuAvx2) != 0; }
};

// Feeds the same input to the plain and the packed routine of a slot, then compares pointer
// advances and output pixels. The generator has a fixed seed, so a failure repeats on the next
// run.
TEST_P(PackedRoutines, AgreeWithTheirPlainTwins) {
  std::mt19937 random(7);
  for (const FamilyCase& fc : kFamilies) {
    // The 16-bit codes share a family, so the tables have to be built for the code under test
    // before its routines run.
    BuildColourTables(static_cast<int32_t>(fc.code));
    PixelFamily& family = *FamilyFor(fc.code, fc.alpha);
    const bool yuv = fc.code >= 13;
    for (int swap = 0; swap < 2; ++swap) {
      SetChromaSwap(swap != 0);
      for (int wide = 0; wide < 2; ++wide) {
        for (GroupVariant variant : {kGroupEven, kGroupOdd, kGroupGray}) {
          for (int trial = 0; trial < 6; ++trial) {
            const GroupSlot& plain = family.groups[GroupSlotIndex(false, wide, variant)];
            const GroupSlot& packed = family.groups[GroupSlotIndex(true, wide, variant)];
            // The first trial walks every chroma value; the others take random counts.
            uint32_t groups = trial == 0 ? 128 : 1 + random() % 24;
            // Rounds up to an even number of groups when either twin has granularity 3, so that
            // both can take the same count: 5 becomes 6, and 128 stays.
            if (plain.granularity == 3 || packed.granularity == 3) groups = (groups + 1) & ~1u;
            // A group is four pixels and uses two samples of each chroma plane, so 128 groups go
            // through 256 chroma samples.
            const uint32_t pixels = 4 * groups;
            Input in;
            for (auto* v : {&in.y0, &in.y1, &in.alpha0, &in.alpha1}) {
              v->resize(pixels);
              for (auto& s : *v) s = static_cast<uint8_t>(random());
            }
            for (auto* v : {&in.cb, &in.cr}) {
              v->resize(pixels / 2 + 1);
              // In the first trial cb counts up while cr counts down, so both take all 256 values.
              // The one extra sample wraps round to the starting value.
              for (size_t i = 0; i < v->size(); ++i) {
                (*v)[i] = static_cast<uint8_t>(trial == 0 ? (v == &in.cb ? i : 255 - i) : random());
              }
            }
            // Bytes written per source pixel; the wide routines write each pixel twice.
            const uint32_t pixelBytes = family.bytesPerPixel * (wide ? 2 : 1);
            const size_t lineBytes = size_t{pixels} * pixelBytes;
            // The plain routine runs without wide vectors; only the packed one gets the test
            // parameter.
            const Output a = RunGroups(plain.routine, in, groups, lineBytes, fc.alpha, false);
            const Output b =
                RunGroups(packed.routine, in, groups, lineBytes, fc.alpha, WideVectors());
            const std::string what = "code " + std::to_string(fc.code) + " wide " +
                                     std::to_string(wide) + " variant " + std::to_string(variant) +
                                     " swap " + std::to_string(swap);
            ASSERT_EQ(a.yAdvance, pixels) << what;
            ASSERT_EQ(b.yAdvance, pixels) << what;
            ASSERT_EQ(a.chromaAdvance, b.chromaAdvance) << what;
            // Together with the check above, this holds both twins to two chroma samples per
            // group.
            ASSERT_EQ(a.chromaAdvance, 2 * groups) << what;
            ASSERT_EQ(a.alphaAdvance, b.alphaAdvance) << what;
            ASSERT_EQ(a.lineAdvance, ptrdiff_t(lineBytes)) << what;
            ASSERT_EQ(b.lineAdvance, ptrdiff_t(lineBytes)) << what;
            for (int row = 0; row < 2; ++row) {
              const auto& ya = row == 0 ? in.y0 : in.y1;
              const auto& la = row == 0 ? a.line0 : a.line1;
              const auto& lb = row == 0 ? b.line0 : b.line1;
              for (uint32_t i = 0; i < pixels; ++i) {
                const size_t at = size_t{i} * pixelBytes;
                // YUV gray has no separate level for each path, so it goes to the byte comparison
                // below.
                if (variant == kGroupGray && !yuv) {
                  // Gray differs by design: each path has its own level.
                  for (uint32_t k = 0; k < pixelBytes; k += family.bytesPerPixel) {
                    // Cleared first because pixels of two or three bytes leave the upper bytes
                    // unset.
                    uint32_t pa = 0, pb = 0;
                    std::memcpy(&pa, la.data() + at + k, family.bytesPerPixel);
                    std::memcpy(&pb, lb.data() + at + k, family.bytesPerPixel);
                    // GrayValue carries no alpha bits, so gray pixels must have them at 0 in the
                    // alpha families too.
                    ASSERT_EQ(pa, GrayValue(fc.code, ya[i], false)) << what << " pixel " << i;
                    ASSERT_EQ(pb, GrayValue(fc.code, ya[i], true)) << what << " pixel " << i;
                  }
                } else if (yuv || ya[i] <= 235) {
                  // Above 235 the packed luma has no upper clamp.
                  ASSERT_EQ(0, std::memcmp(la.data() + at, lb.data() + at, pixelBytes))
                      << what << " pixel " << i << " row " << row;
                }
              }
            }
          }
        }
      }
    }
    // The swap setting outlives the loop, so it is put back before the next code and the next
    // test.
    SetChromaSwap(false);
  }
}

// Bool() yields false and true, one instance for each.
INSTANTIATE_TEST_SUITE_P(Width, PackedRoutines, ::testing::Bool());

}  // namespace
}  // namespace vexa::test
