// The converters' vector forms: each pixel family's packed group routines, with and without
// their 256-bit steps, against each other and against the plain routines where both paths
// compute the same (the gray levels and the luma above 235 differ between the paths by design);
// and the band routines against the plain routines block by block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "checkasm.h"
#include "convert/colour_tables.h"
#include "convert/conversion_context.h"
#include "convert/pixel_format.h"

namespace vexa::simd {
namespace {

// Source samples for a pair of luma rows that share one row of chroma, with an alpha row for each
// luma row. They are passed as const, so each routine under comparison reads the same input.
struct Planes {
  std::vector<uint8_t> y0, y1, cb, cr, alpha0, alpha1;
};

// What one run leaves behind: both output lines with their guards, and how far the routine moved
// its pointers. The distances matter because correct pixels with a wrong end position would spoil
// a following run.
struct Lines {
  Guarded<uint8_t> line0, line1;
  ptrdiff_t advances[4];  // luma, chroma, alpha, line
};

// Runs one group routine on a context of its own and returns the lines with the pointer distances.
// The routine takes its inputs from the context and advances the pointers there, so the distances
// are read after the call by subtracting the starting addresses. Bytes it does not write keep the
// 0xA5 fill and show up in the comparison.
Lines RunGroups(GroupRoutine routine, bool wideVectors, const Planes& in, uint32_t groups,
                size_t lineBytes, bool withAlpha) {
  Lines out{Guarded<uint8_t>(lineBytes, 0xA5), Guarded<uint8_t>(lineBytes, 0xA5), {}};
  ConversionContext c;
  c.wideVectors = wideVectors;
  c.line0 = out.line0.data();
  c.line1 = out.line1.data();
  c.y0 = in.y0.data();
  c.y1 = in.y1.data();
  c.cb = in.cb.data();
  c.cr = in.cr.data();
  // A run without alpha gets null pointers, and its alpha distance is recorded as 0 and not
  // computed from them.
  c.alpha0 = withAlpha ? in.alpha0.data() : nullptr;
  c.alpha1 = withAlpha ? in.alpha1.data() : nullptr;
  routine(c, groups);
  out.advances[0] = c.y0 - in.y0.data();
  out.advances[1] = c.cb - in.cb.data();
  out.advances[2] = withAlpha ? c.alpha0 - in.alpha0.data() : 0;
  out.advances[3] = c.line0 - out.line0.data();
  return out;
}

bool operator==(const Lines& a, const Lines& b) {
  return a.line0 == b.line0 && a.line1 == b.line1 &&
         std::equal(a.advances, a.advances + 4, b.advances);
}

// A pixel format code, and whether the family is looked up with alpha. Codes 7 and 8 appear both
// ways.
struct FamilyCase {
  uint32_t code;
  bool alpha;
};

// One family per entry; the 16-bit family under every 16-bit layout.
constexpr FamilyCase kFamilies[] = {{3, false}, {4, false},  {5, true},   {6, true},
                                    {1, false}, {2, false},  {7, false},  {8, false},
                                    {9, false}, {10, false}, {11, false}, {12, false},
                                    {7, true},  {8, true},   {13, false}, {14, false}};

TEST(VectorForms, PixelFamilies) {
  if (!(ProcessorCpuFlags() & kCpuSse2)) GTEST_SKIP() << "no packed routines";
  const bool wide = (ProcessorCpuFlags() & kCpuAvx2) != 0;
  std::mt19937 random(7);
  for (const FamilyCase& fc : kFamilies) {
    BuildColourTables(static_cast<int32_t>(fc.code));
    const PixelFamily& family = *FamilyFor(fc.code, fc.alpha);
    const bool yuv = fc.code >= 13;
    for (int swap = 0; swap < 2; ++swap) {
      SetChromaSwap(swap != 0);
      for (int doubled = 0; doubled < 2; ++doubled) {
        for (GroupVariant variant : {kGroupEven, kGroupOdd, kGroupGray}) {
          const GroupSlot& plain = family.groups[GroupSlotIndex(false, doubled, variant)];
          const GroupSlot& packed = family.groups[GroupSlotIndex(true, doubled, variant)];
          for (int trial = 0; trial < 8; ++trial) {
            // The first trial walks every chroma value; the last is longer than the 4096
            // pixels the 256-bit steps take a row at a time; the others take random counts,
            // some long enough for the 256-bit steps and their tails.
            uint32_t groups = trial == 0   ? 128
                              : trial == 7 ? 1050
                                           : 1 + random() % (trial % 2 ? 24 : 80);
            if (plain.granularity == 3 || packed.granularity == 3) groups = (groups + 1) & ~1u;
            const uint32_t pixels = 4 * groups;
            // Odd trials keep the luma where both paths agree.
            const bool comparable = yuv || (variant != kGroupGray && trial % 2 == 1);
            Planes in;
            for (auto* v : {&in.y0, &in.y1, &in.alpha0, &in.alpha1}) {
              v->resize(pixels);
              for (auto& s : *v) s = static_cast<uint8_t>(random());
            }
            if (comparable && !yuv) {
              for (auto* v : {&in.y0, &in.y1}) {
                for (auto& s : *v) s = static_cast<uint8_t>(s % 236);
              }
            }
            for (auto* v : {&in.cb, &in.cr}) {
              v->resize(pixels / 2 + 1);
              for (size_t i = 0; i < v->size(); ++i) {
                (*v)[i] = static_cast<uint8_t>(trial == 0 ? (v == &in.cb ? i : 255 - i) : random());
              }
            }
            const size_t lineBytes = size_t{pixels} * family.bytesPerPixel * (doubled ? 2 : 1);
            const std::string what = "code " + std::to_string(fc.code) + " doubled " +
                                     std::to_string(doubled) + " variant " +
                                     std::to_string(variant) + " swap " + std::to_string(swap) +
                                     " groups " + std::to_string(groups);
            const Lines narrow = RunGroups(packed.routine, false, in, groups, lineBytes, fc.alpha);
            ASSERT_TRUE(narrow.line0.GuardsIntact() && narrow.line1.GuardsIntact()) << what;
            if (wide) {
              ASSERT_TRUE(RunGroups(packed.routine, true, in, groups, lineBytes, fc.alpha) ==
                          narrow)
                  << "avx2 " << what;
            }
            if (comparable) {
              ASSERT_TRUE(RunGroups(plain.routine, false, in, groups, lineBytes, fc.alpha) ==
                          narrow)
                  << "sse2 " << what;
            }
          }
        }
      }
    }
    SetChromaSwap(false);
  }
  // The band routines: every changed block of a band, with and without the 256-bit steps, into
  // a destination with guard bytes, against the plain group routine block by block (with the
  // luma where both paths agree). 70 blocks take two words of marks; the first trials mark every
  // block, then the two either side of the words' boundary, then random ones.
  {
    constexpr uint32_t kBlocks = 70, kWidth = 16 * kBlocks, kStride = kWidth + 16, kRows = 16;
    for (const FamilyCase& fc : kFamilies) {
      BuildColourTables(static_cast<int32_t>(fc.code));
      const PixelFamily& family = *FamilyFor(fc.code, fc.alpha);
      if (family.packedBand == nullptr) continue;
      for (int trial = 0; trial < 6; ++trial) {
        std::vector<uint8_t> y(size_t{kStride} * kRows), alpha(y.size());
        std::vector<uint8_t> cb(kStride / 2 * kRows / 2), cr(cb.size());
        for (auto* v : {&y, &alpha, &cb, &cr}) {
          for (auto& sample : *v) sample = static_cast<uint8_t>(random());
        }
        if (fc.code < 13) {
          for (auto& sample : y) sample = static_cast<uint8_t>(sample % 236);
        }
        std::vector<bool> changed(kBlocks);
        for (uint32_t b = 0; b < kBlocks; ++b) {
          changed[b] = trial == 0 || (trial == 1 ? b == 63 || b == 64 : random() % 3 != 0);
        }
        uint64_t marks[2] = {};
        for (uint32_t b = 0; b < kBlocks; ++b) marks[b / 64] |= uint64_t{changed[b]} << (b % 64);
        const ptrdiff_t pitch = ptrdiff_t{kWidth} * family.bytesPerPixel + 8;
        auto rows = [&](ConversionContext& c, uint8_t* line, size_t luma, size_t chroma) {
          c.y0 = y.data() + luma, c.y1 = c.y0 + kStride;
          c.alpha0 = fc.alpha ? alpha.data() + luma : nullptr;
          c.alpha1 = fc.alpha ? c.alpha0 + kStride : nullptr;
          c.cb = cb.data() + chroma, c.cr = cr.data() + chroma;
          c.line0 = line, c.line1 = line + pitch;
        };
        auto band = [&](bool wideVectors) {
          Guarded<uint8_t> out(static_cast<size_t>(pitch) * kRows, 0xA5);
          ConversionContext c;
          c.wideVectors = wideVectors;
          rows(c, out.data(), 0, 0);
          family.packedBand(c, {marks, kBlocks, kRows / 2, kStride, kStride / 2, pitch});
          return out;
        };
        Guarded<uint8_t> plain(static_cast<size_t>(pitch) * kRows, 0xA5);
        const GroupRoutine plainGroups =
            family.groups[GroupSlotIndex(false, false, kGroupEven)].routine;
        for (uint32_t pair = 0; pair < kRows / 2; ++pair) {
          for (uint32_t b = 0; b < kBlocks; ++b) {
            if (!changed[b]) continue;
            ConversionContext c;
            rows(c, plain.data() + 2 * pair * pitch + 16 * b * family.bytesPerPixel,
                 2 * pair * kStride + 16 * b, pair * (kStride / 2) + 8 * b);
            plainGroups(c, 4);
          }
        }
        const std::string what = "band, code " + std::to_string(fc.code) + " alpha " +
                                 std::to_string(fc.alpha) + " trial " + std::to_string(trial);
        ASSERT_TRUE(band(false) == plain) << "sse2 " << what;
        if (wide) {
          ASSERT_TRUE(band(true) == plain) << "avx2 " << what;
        }
      }
    }
  }
  if (!Benchmarking()) return;
  BuildColourTables(3);
  Planes in;
  for (auto* v : {&in.y0, &in.y1, &in.cb, &in.cr}) {
    v->resize(1024);
    for (auto& s : *v) s = static_cast<uint8_t>(random());
  }
  std::vector<uint8_t> line0(4096), line1(4096);
  const PixelFamily& family = *FamilyFor(3, false);
  SpeedReport speed("32-bit groups, 1024 pixels");
  auto time = [&](const char* name, const GroupSlot& slot, bool wideVectors) {
    speed.Time(name, [&] {
      ConversionContext c;
      c.wideVectors = wideVectors;
      c.line0 = line0.data();
      c.line1 = line1.data();
      c.y0 = in.y0.data();
      c.y1 = in.y1.data();
      c.cb = in.cb.data();
      c.cr = in.cr.data();
      slot.routine(c, 256);
    });
  };
  time("plain", family.groups[GroupSlotIndex(false, false, kGroupEven)], false);
  time("sse2", family.groups[GroupSlotIndex(true, false, kGroupEven)], false);
  if (wide) time("avx2", family.groups[GroupSlotIndex(true, false, kGroupEven)], true);
}

}  // namespace
}  // namespace vexa::simd
