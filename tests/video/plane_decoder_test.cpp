#include "video/plane_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "encoder/plane_writer.h"
#include "format/movie_flags.h"
#include "support/video_streams.h"
#include "video/inverse_transform.h"

namespace vexa {
namespace {

constexpr uint8_t kUntouched = 0xEE;

// A plane of kind 1 (w x h decoded) or 2 (a chroma plane of a movie with twice its size).
struct PlaneFixture {
  PlaneGeometry g;
  uint32_t lumaStride, lumaRows;
  std::vector<uint8_t> ref, dest, map, same;
  BundleStorage storage;

  PlaneFixture(uint32_t w, uint32_t h, uint32_t kind = 1)
      : g{w, h, 0, 0, kind},
        lumaStride(kind == 1 ? (w + 15) & ~15u : 2 * w),
        lumaRows(kind == 1 ? (h + 15) & ~15u : 2 * h),
        storage(lumaStride) {
    g.stride = kind == 1 ? lumaStride : lumaStride / 2;
    g.rows = kind == 1 ? lumaRows : lumaRows / 2;
    ref.resize(uint64_t{g.stride} * g.rows);
    for (uint32_t y = 0; y < g.rows; ++y) {
      for (uint32_t x = 0; x < g.stride; ++x) ref[y * g.stride + x] = Ref(x, y);
    }
    dest.assign(ref.size(), kUntouched);
    map.assign((lumaStride / 16) * (lumaRows / 16) + 1, 0);
    same.assign((g.stride / 8) * (g.rows / 8), 0);
  }
  static uint8_t Ref(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 7 + y * 13 + 1); }
  uint8_t D(uint32_t x, uint32_t y) const { return dest[y * g.stride + x]; }

  // Decodes an exact copy of bitstream (so that reading past it is caught); the end address is
  // returned as an offset into it, -1 for a broken plane.
  // With the record of generation previous (none for 0) for a decode of previous + 1.
  ptrdiff_t Decode(const std::vector<uint8_t>& bitstream, uint32_t flags = 0,
                   uint8_t previous = 0) {
    std::vector<uint8_t> bytes(bitstream);
    const SameBlocks record = {same.data(), previous, static_cast<uint8_t>(previous + 1)};
    const uint8_t* end =
        DecodePlane(dest.data(), ref.data(), g, bytes.data(), bytes.data() + bytes.size(), 0,
                    map.data(), record, storage.buffers(), flags);
    return end == nullptr ? -1 : end - bytes.data();
  }
  PlaneWriter Writer(uint32_t flags = 0) const { return PlaneWriter(g.width, lumaStride, flags); }
  std::vector<uint8_t> Finish(PlaneWriter& writer) const {
    std::vector<uint8_t> bitstream;
    EXPECT_TRUE(writer.Finish(&bitstream));
    return bitstream;
  }
  // Every block from (x, y) on, in band order, holds the reference.
  bool ReferenceFrom(uint32_t x, uint32_t y) const {
    for (uint32_t row = y; row < g.height; ++row) {
      for (uint32_t col = row < y + 8 ? x : 0; col < g.width; ++col) {
        if (D(col, row) != Ref(col, row)) return false;
      }
    }
    return true;
  }
};

TEST(DecodePlane, WorkedExampleOfAnEightByEightFill) {
  for (const uint32_t flags : {0u, MOVIE_REV_BEFORE_I}) {
    BitWriter out;
    // The stream takes 92 bits for trees, 24 for types and subtypes, 19 for colours and 60 for the
    // empty bundles. That makes 195 bits, which round up to 7 words of 32 bits, or 28 bytes.
    out.WriteZeros(23 * 4);  // every tree code 0
    out.WriteBits(1, 10);    // types: one, a fill of 6
    out.WriteBit(1);
    out.WriteBits(6, 4);
    out.WriteBits(0, 9);   // no scaled subtypes
    out.WriteBits(1, 10);  // colours: one, not a fill
    out.WriteBit(0);
    out.WriteBits(15, 4);
    out.WriteBits(14, 4);
    out.WriteZeros(10 * 6);  // the other six bundles are empty
    PlaneFixture plane(8, 8);
    EXPECT_EQ(plane.Decode(out.Bytes()), 28) << "ends after 7 words";
    EXPECT_EQ(plane.Decode(out.Bytes(), flags), 28);
    for (uint32_t y = 0; y < 8; ++y) {
      // The two colour nibbles are 15 and 14. Without flags they read as 15 * 16 + 14 = 254; the
      // other colour coding turns the same bits into 2.
      for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(plane.D(x, y), flags ? 2 : 254);
    }
    EXPECT_EQ(plane.map[0], 1);
    EXPECT_EQ(plane.map[1], 0);
  }
}

// Random planes of every block kind, luma and chroma, at several sizes and both colour codings.
TEST(DecodePlane, RandomPlanesDecodeToTheirSamplesAndEndAtTheirLastWord) {
  struct Size {
    uint32_t w, h, kind;
  } sizes[] = {{8, 8, 1}, {200, 152, 1}, {104, 80, 2}, {24, 16, 1}, {16, 8, 2}, {8, 8, 2}};
  // Counts up across sizes, flags and trials, so the 48 planes (6 * 2 * 4) have different seeds,
  // and a failure message names the seed that rebuilds its plane.
  uint32_t seed = 1;
  for (const Size& size : sizes) {
    for (const uint32_t flags : {0u, MOVIE_REV_BEFORE_I}) {
      for (int trial = 0; trial < 4; ++trial, ++seed) {
        PlaneFixture plane(size.w, size.h, size.kind);
        // The scene is given dest as well as ref because some block types leave the destination
        // alone; the expected plane has to carry the marker there.
        const testing::PlaneScene scene = testing::RandomPlane(
            plane.g, plane.lumaStride, plane.lumaRows, plane.dest, plane.ref, flags, seed);
        ASSERT_EQ(plane.Decode(scene.bitstream, flags),
                  static_cast<ptrdiff_t>(scene.bitstream.size()))
            << size.w << "x" << size.h << " seed " << seed;
        ASSERT_EQ(plane.dest, scene.expected) << size.w << "x" << size.h << " seed " << seed;
        ASSERT_EQ(plane.map, scene.map) << size.w << "x" << size.h << " seed " << seed;
      }
    }
  }
}

TEST(DecodePlane, AllCopyReproducesTheReferenceAndMarksNothing) {
  PlaneFixture plane(200, 152);
  PlaneWriter writer = plane.Writer();
  for (uint32_t y = 0; y < 152; y += 8) {
    writer.StartBand();
    for (uint32_t x = 0; x < 200; x += 8) writer.Block(0);
  }
  const std::vector<uint8_t> bitstream = plane.Finish(writer);
  EXPECT_EQ(plane.Decode(bitstream), static_cast<ptrdiff_t>(bitstream.size()));
  // The comparison stops at the decoded width of 200, so the 8 padding columns up to the stride of
  // 208 are not looked at.
  EXPECT_TRUE(plane.ReferenceFrom(0, 0));
  EXPECT_EQ(plane.map, std::vector<uint8_t>(plane.map.size(), 0));
}

// Copies of whole bands wait and join; they must land whether the plane ends cleanly or breaks.
TEST(DecodePlane, CopiedBandsLandBeforeTheEndAndBeforeABreach) {
  for (const bool breaks : {false, true}) {
    PlaneFixture plane(16, 32);  // rows as wide as the stride
    PlaneWriter writer = plane.Writer();
    writer.StartBand();  // band 0: whole, waits
    writer.Block(0);
    writer.Block(0);
    writer.StartBand();  // band 1: a fill, then a copy that is made at once
    writer.Block(6);
    writer.Fill(42);
    writer.Block(0);
    writer.StartBand();  // band 2: whole, does not join band 0
    writer.Block(0);
    writer.Block(0);
    writer.StartBand();
    if (breaks) {
      // The block sits at x = 0, so an offset of -9 puts its source outside the plane. Copies that
      // are still pending at this point must be made before the decoder gives up, or rows 16 to 23
      // would keep the marker.
      writer.Block(2), writer.Offsets(-9, 0);
    } else {
      writer.Block(6), writer.Fill(43);
      writer.Block(6), writer.Fill(43);
    }
    const std::vector<uint8_t> bitstream = plane.Finish(writer);
    EXPECT_EQ(plane.Decode(bitstream), breaks ? -1 : static_cast<ptrdiff_t>(bitstream.size()));
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const uint8_t expected = y >= 8 && y < 16 && x < 8 ? 42
                                 : y >= 24 && !breaks      ? 43
                                                           : PlaneFixture::Ref(x, y);
        ASSERT_EQ(plane.D(x, y), expected) << breaks << " " << x << " " << y;
      }
    }
  }
}

// The record of the blocks that dest already holds alike with ref, here of generation 1: long
// runs of copies (16 blocks here) skip those, the decode (of generation 2) writes 2 where they
// copied and leaves the rest, shorter runs of copies too. Below a block that was not copied in
// a long run (as the upper half of a scaled block) a copy is made whatever the record says.
TEST(DecodePlane, CopiesSkipTheBlocksThatTheRecordHoldsAlike) {
  auto copies = [](PlaneWriter& w, int n) {
    for (int b = 0; b < n; ++b) w.Block(0);
  };
  // Bands 0 and 1 copy; band 2 has a copy, a fill, a scaled block and 12 copies.
  auto upper = [&](PlaneWriter& w) {
    w.StartBand(), copies(w, 16);
    w.StartBand(), copies(w, 16);
    w.StartBand(), w.Block(0), w.Block(6), w.Fill(42), w.ScaledBlock(6), w.Fill(77);
    copies(w, 12);
  };
  const std::string all(16, 'u'), skipped(16, '2'), band2 = "cfss" + std::string(12, 'c'),
                                                    untouched(16, '1');
  struct Case {
    const char* name;
    std::function<void(PlaneWriter&)> stream;
    bool breaks;
    std::string dest;  // per block, band after band: c ref, u untouched, f fill, s scaled
    std::string recordAfter;
  } cases[] = {
      {"well formed",
       [&](PlaneWriter& w) {
         upper(w);
         w.StartBand(), w.Block(10), w.Block(0), w.Block(1);  // a type that writes nothing
         copies(w, 12);
       },
       false, all + all + band2 + "ucss" + std::string(12, 'c'),
       skipped + skipped + untouched + untouched},
      {"copies under a scaled block",
       [&](PlaneWriter& w) {
         upper(w);
         w.StartBand(), copies(w, 16);
       },
       false, all + all + band2 + std::string(16, 'c'), skipped + skipped + untouched + skipped},
      {"a breach after a fill",
       [&](PlaneWriter& w) {
         w.StartBand(), copies(w, 16);
         w.StartBand(), w.Block(6), w.Fill(42), w.Block(2), w.Offsets(-9, 0);
       },
       true, all + "f" + std::string(47, 'c'), skipped + untouched + untouched + untouched},
  };
  for (const Case& c : cases) {
    PlaneFixture plane(128, 32);
    std::fill(plane.same.begin(), plane.same.end(), 1);
    PlaneWriter writer = plane.Writer();
    c.stream(writer);
    EXPECT_EQ(plane.Decode(plane.Finish(writer), 0, 1) < 0, c.breaks) << c.name;
    for (uint32_t block = 0; block < 64; ++block) {
      const uint32_t bx = 8 * (block % 16), by = 8 * (block / 16);
      for (uint32_t y = by; y < by + 8; ++y) {
        for (uint32_t x = bx; x < bx + 8; ++x) {
          const char kind = c.dest[block];
          const uint8_t expected = kind == 'c'   ? PlaneFixture::Ref(x, y)
                                   : kind == 'f' ? 42
                                   : kind == 's' ? 77
                                                 : kUntouched;
          ASSERT_EQ(plane.D(x, y), expected) << c.name << " block " << block;
        }
      }
      EXPECT_EQ(plane.same[block], c.recordAfter[block] - '0') << c.name << " block " << block;
    }
  }
}

// Doubles an 8 x 8 block both ways by repeating samples: (5, 3) in the result reads source[8 * (3
// / 2) + 5 / 2], which is source[10].
std::vector<uint8_t> Enlarged(const uint8_t* source) {
  std::vector<uint8_t> block(256);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) block[16 * y + x] = source[8 * (y / 2) + x / 2];
  }
  return block;
}

TEST(DecodePlane, ScaledSubtypesEnlargeTheirSourceBlock) {
  uint8_t raw[64], runs[64];
  for (int i = 0; i < 64; ++i) {
    raw[i] = static_cast<uint8_t>(i * 3 + 1);
    // Forty equal samples followed by values that change at each step give Run both a long repeat
    // and samples that do not repeat.
    runs[i] = static_cast<uint8_t>(i < 40 ? 9 : 200 + i % 3);
  }
  const uint8_t rows[8] = {0x0F, 0xF0, 0x01, 0x80, 0xFF, 0x00, 0x55, 0xAA};
  int16_t coefficients[64] = {700, 12, -30};
  coefficients[9] = 25;
  int32_t results[64];
  InverseTransform(coefficients, IntraQuantTable(2), results);
  uint8_t intra[64], pattern[64], fill[64];
  for (int i = 0; i < 64; ++i) {
    // The expected samples are the low bytes of the transform's results, because the decoder wraps
    // and does not clamp.
    intra[i] = static_cast<uint8_t>(results[i]);
    pattern[i] = (rows[i / 8] >> (i % 8) & 1) ? 77 : 33;
    fill[i] = 190;
  }
  // Subtypes 0, 2, 7 and 11 take no content and leave the 16 x 16 area at the marker. They still
  // use up two columns in two bands and mark the map, so the blocks around them must stay in step.
  struct Case {
    uint32_t subtype;
    std::function<void(PlaneWriter&)> content;
    const uint8_t* source;  // null: nothing written
  } cases[] = {
      {3, [&](PlaneWriter& w) { w.Run(runs, 11); }, runs},
      {5, [&](PlaneWriter& w) { w.IntraDct(coefficients, 2); }, intra},
      {6, [&](PlaneWriter& w) { w.Fill(190); }, fill},
      {8, [&](PlaneWriter& w) { w.Pattern(33, 77, rows); }, pattern},
      {9, [&](PlaneWriter& w) { w.Raw(raw); }, raw},
      {0, [](PlaneWriter&) {}, nullptr},
      {2, [](PlaneWriter&) {}, nullptr},
      {7, [](PlaneWriter&) {}, nullptr},
      {11, [](PlaneWriter&) {}, nullptr},
  };
  for (const Case& c : cases) {
    PlaneFixture plane(32, 16);
    PlaneWriter writer = plane.Writer();
    writer.StartBand();
    writer.ScaledBlock(c.subtype);
    c.content(writer);
    writer.Block(0);
    writer.Block(0);
    writer.StartBand();
    // Type 1 stands in the second band for the rest of the scaled block and covers both of its
    // columns. With the two copies after it, the band's four columns are accounted for.
    writer.Block(1);  // the lower half
    writer.Block(0);
    writer.Block(0);
    const std::vector<uint8_t> bitstream = plane.Finish(writer);
    ASSERT_EQ(plane.Decode(bitstream), static_cast<ptrdiff_t>(bitstream.size())) << c.subtype;
    std::vector<uint8_t> area(256);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) area[16 * y + x] = plane.D(x, y);
    }
    EXPECT_EQ(area, c.source ? Enlarged(c.source) : std::vector<uint8_t>(256, kUntouched))
        << "subtype " << c.subtype;
    EXPECT_EQ(plane.D(16, 0), PlaneFixture::Ref(16, 0));
    EXPECT_EQ(plane.map[0], 1) << "marked in both bands whatever the subtype";
    EXPECT_EQ(plane.map[1], 0);
  }
}

TEST(DecodePlane, InterAndIntraSamplesWrapWithoutSaturation) {
  PlaneFixture plane(16, 8);
  // 250 replaces the formula's value to force an overflow: DC 80 gives 80 / 8 = 10, and 250 + 10 =
  // 260 wraps to 4. The sample beside it goes from 8 to 18 without wrapping. The intra block's 256
  // wraps to 0, where clamping would give 255.
  plane.ref[0] = 250;
  PlaneWriter writer = plane.Writer();
  writer.StartBand();
  writer.Block(7);  // prediction 250 + DC step 10
  writer.Offsets(0, 0);
  int16_t inter[64] = {80};
  writer.InterDct(inter, 0);
  writer.Block(5);  // DC 2045 gives 256
  int16_t intra[64] = {2045};
  writer.IntraDct(intra, 0);
  const std::vector<uint8_t> bitstream = plane.Finish(writer);
  ASSERT_EQ(plane.Decode(bitstream), static_cast<ptrdiff_t>(bitstream.size()));
  EXPECT_EQ(plane.D(0, 0), 4);
  EXPECT_EQ(plane.D(1, 0), static_cast<uint8_t>(PlaneFixture::Ref(1, 0) + 10));
  EXPECT_EQ(plane.D(8, 0), 0);
  EXPECT_EQ(plane.D(15, 7), 0);
}

TEST(DecodePlane, RunsEndingAt63TakeOneMoreColourAndRunsReaching64None) {
  PlaneFixture plane(16, 8);
  PlaneWriter writer = plane.Writer();
  writer.StartBand();
  writer.Block(3);
  writer.bits().WriteBits(0, 4);  // scan 0
  // Lengths are stored less one, from 0 to 15, and the 1 bit says that a single colour fills the
  // run. These four add up to 63, which leaves one sample; its colour is taken with no further
  // flag or length. The colours are 161 for the runs of 16 and 151 for the run of 15.
  for (const uint32_t length : {16, 16, 16, 15}) {
    writer.bits().WriteBit(1);
    writer.Take(kRunLengths, static_cast<int32_t>(length - 1));
    writer.Take(kColours, static_cast<int32_t>(length * 10 + 1));
  }
  writer.Take(kColours, 99);  // the 64th sample
  writer.Block(3);
  writer.bits().WriteBits(5, 4);  // scan 5
  // Four runs of 16 reach 64 exactly, so no colour follows. The stream has none to spare: a
  // decoder that took one more here would find the bundle used up and return -1.
  for (int run = 0; run < 4; ++run) {
    writer.bits().WriteBit(1);
    writer.Take(kRunLengths, 15);
    writer.Take(kColours, 40 + run);
  }
  const std::vector<uint8_t> bitstream = plane.Finish(writer);
  ASSERT_EQ(plane.Decode(bitstream), static_cast<ptrdiff_t>(bitstream.size()));
  for (int k = 0; k < 64; ++k) {
    // kRunScans turns a position along the scan into a raster index, so n % 8 is the column and n
    // / 8 the row.
    const uint8_t n = kRunScans[0][k];
    EXPECT_EQ(plane.D(n % 8, n / 8), k < 48 ? 161 : k < 63 ? 151 : 99) << k;
  }
  // Scan 5 visits the left half row by row, then the right half.
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      // The runs of 16 fill 4 x 4 quarters: 40 at the top left, 41 at the bottom left, 42 at the
      // top right and 43 at the bottom right.
      EXPECT_EQ(plane.D(8 + x, y), 40 + (x / 4) * 2 + y / 4);
    }
  }
}

TEST(DecodePlane, PatternRowBitZeroIsTheLeftmostSample) {
  PlaneFixture plane(8, 8);
  PlaneWriter writer = plane.Writer();
  writer.StartBand();
  writer.Block(8);
  // The first byte sets bits 0 to 3, so columns 0 to 3 take the second colour, 20. The last byte
  // sets bit 7, which colours just column 7 of the bottom row.
  const uint8_t rows[8] = {0x0F, 0, 0, 0, 0, 0, 0, 0x80};
  writer.Pattern(10, 20, rows);
  ASSERT_GT(plane.Decode(plane.Finish(writer)), 0);
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(plane.D(x, 0), x < 4 ? 20 : 10);
  EXPECT_EQ(plane.D(7, 7), 20);
  EXPECT_EQ(plane.D(6, 7), 10);
}

TEST(DecodePlane, TypesAboveNineAreSkipped) {
  for (const uint32_t type : {10u, 11u, 12u, 13u, 14u, 15u}) {
    PlaneFixture plane(16, 8);
    PlaneWriter writer = plane.Writer();
    writer.StartBand();
    // Such a block uses up its type and nothing else. No sample is written, not even from the
    // reference, and the macroblock stays unmarked; the end address matches with no content coded
    // for it.
    writer.Block(type);
    writer.Block(type);
    const std::vector<uint8_t> bitstream = plane.Finish(writer);
    ASSERT_EQ(plane.Decode(bitstream), static_cast<ptrdiff_t>(bitstream.size()));
    EXPECT_EQ(plane.dest, std::vector<uint8_t>(plane.dest.size(), kUntouched)) << type;
    EXPECT_EQ(plane.map, std::vector<uint8_t>(plane.map.size(), 0)) << type;
  }
}

TEST(DecodePlane, LumaAndChromaMarkTheSameMacroblockGrid) {
  // Luma 32x32: a fill at (8, 8) marks macroblock 0, one at (16, 16) macroblock 3.
  PlaneFixture luma(32, 32);
  PlaneWriter y = luma.Writer();
  for (uint32_t band = 0; band < 4; ++band) {
    y.StartBand();
    for (uint32_t x = 0; x < 32; x += 8) {
      const bool fill = (band == 1 && x == 8) || (band == 2 && x == 16);
      y.Block(fill ? 6 : 0);
      if (fill) y.Fill(5);
    }
  }
  ASSERT_GT(luma.Decode(luma.Finish(y)), 0);
  // The index is (y / 16) * 2 + x / 16, so (8, 8) gives 0 and (16, 16) gives 1 * 2 + 1 = 3. The
  // fifth byte is the extra one.
  EXPECT_EQ(luma.map, (std::vector<uint8_t>{1, 0, 0, 1, 0}));
  // Its chroma plane, 16x16: one byte a block, at Q / 2.
  PlaneFixture chroma(16, 16, 2);
  PlaneWriter c = chroma.Writer();
  for (uint32_t band = 0; band < 2; ++band) {
    c.StartBand();
    c.Block(band == 0 ? 0 : 6);
    if (band == 1) c.Fill(9);
    // A motion copy marks its macroblock although its samples come from the reference; a plain
    // copy of type 0 does not. The offset of -8 at x = 8 reads from column 0, so (8, 0) ends up as
    // Ref(0, 0).
    c.Block(band == 0 ? 2 : 0);
    if (band == 0) c.Offsets(-8, 0);
  }
  ASSERT_GT(chroma.Decode(chroma.Finish(c)), 0);
  EXPECT_EQ(chroma.map, (std::vector<uint8_t>{0, 1, 1, 0, 0}));
  EXPECT_EQ(chroma.D(8, 0), PlaneFixture::Ref(0, 0));
}

// A broken plane stops where the breach is found; from that block on it holds the reference.
TEST(DecodePlane, BreachesKeepTheReferenceFromTheBreakingBlockOn) {
  // The cases fail at (8, 0) of a 16 x 16 plane. 8 - 9 puts the motion source at column -1, 0 + 9
  // makes its last row 16, one past the end, and a scaled block would reach column 23. The type 9
  // block needs 64 colours that were not coded for it.
  struct Case {
    const char* name;
    std::function<void(PlaneWriter&)> breakingBlock;  // at (8, 0) after a fill at (0, 0)
  } cases[] = {
      {"motion source left of the plane", [](PlaneWriter& w) { w.Block(2), w.Offsets(-9, 0); }},
      {"motion source below the decoded area", [](PlaneWriter& w) { w.Block(4), w.Offsets(0, 9); }},
      {"scaled block at the last column", [](PlaneWriter& w) { w.ScaledBlock(6), w.Fill(1); }},
      {"colour from a used-up bundle", [](PlaneWriter& w) { w.Block(9); }},
      {"run past the block's end",
       [](PlaneWriter& w) {
         w.Block(3);
         w.bits().WriteBits(0, 4);
         for (const int32_t length : {10, 16, 16, 16, 16}) {  // 58 + 16 passes 64
           w.bits().WriteBit(1);
           w.Take(kRunLengths, length - 1);
           w.Take(kColours, 1);
         }
       }},
  };
  for (const Case& c : cases) {
    PlaneFixture plane(16, 16);
    PlaneWriter writer = plane.Writer();
    writer.StartBand();
    writer.Block(6);
    writer.Fill(42);
    c.breakingBlock(writer);
    // These fills come after the breach. The reference check below covers their band, so it fails
    // if decoding goes on and 43 or 44 shows up.
    writer.StartBand();
    writer.Block(6);
    writer.Fill(43);
    writer.Block(6);
    writer.Fill(44);
    EXPECT_EQ(plane.Decode(plane.Finish(writer)), -1) << c.name;
    EXPECT_EQ(plane.D(0, 0), 42) << c.name;
    EXPECT_EQ(plane.D(7, 7), 42) << c.name;
    // Work already done on the breaking block must not show either: the run case has coded 58
    // samples before it fails, yet the block has to hold the reference.
    EXPECT_TRUE(plane.ReferenceFrom(8, 0)) << c.name;
  }
}

// Neighbouring motion copies with the same offsets are copied together: runs end where the
// offsets or the type change, and a source that leaves the plane breaks at its own block.
TEST(DecodePlane, RunsOfMotionCopiesMoveEachBlockByItsOffsets) {
  PlaneFixture plane(200, 24);
  PlaneWriter writer = plane.Writer();
  struct Step {
    uint32_t type;
    int32_t dx, dy;
  };
  std::vector<std::vector<Step>> bands(3);
  for (uint32_t b = 0; b < 25; ++b) {  // runs of 10, 5, a fill, then alternating offsets
    bands[0].push_back(b < 10    ? Step{2, 3, 1}
                       : b < 15  ? Step{2, -2, 0}
                       : b == 15 ? Step{6, 0, 0}
                                 : Step{2, static_cast<int32_t>(b % 2), 0});
    bands[1].push_back(Step{2, 0, b < 20 ? -8 : 8});
  }
  for (uint32_t b = 0; b < 25; ++b) bands[2].push_back(Step{2, 8, 0});  // the last one leaves
  for (const std::vector<Step>& band : bands) {
    writer.StartBand();
    for (const Step& step : band) {
      writer.Block(step.type);
      if (step.type == 2) writer.Offsets(step.dx, step.dy);
      if (step.type == 6) writer.Fill(9);
    }
  }
  EXPECT_EQ(plane.Decode(plane.Finish(writer)), -1);
  for (uint32_t band = 0; band < 3; ++band) {
    for (uint32_t b = 0; b < (band == 2 ? 24u : 25u); ++b) {
      const Step& step = bands[band][b];
      for (uint32_t y = 8 * band; y < 8 * band + 8; ++y) {
        for (uint32_t x = 8 * b; x < 8 * b + 8; ++x) {
          const uint8_t expected = step.type == 6 ? 9 : PlaneFixture::Ref(x + step.dx, y + step.dy);
          ASSERT_EQ(plane.D(x, y), expected) << "block " << b << " band " << band;
        }
      }
    }
  }
  EXPECT_TRUE(plane.ReferenceFrom(192, 16));
  EXPECT_EQ(plane.map[0], 1);
}

TEST(DecodePlane, AScaledBlockMustFitTheAllocatedRows) {
  // A chroma plane of one band has no rows below it; a luma plane always has.
  for (const uint32_t kind : {2u, 1u}) {
    // At 16 x 8 the chroma plane has 8 rows, while a scaled block needs 16. The luma plane rounds
    // its 8 rows up to 16, so the same blocks decode there.
    PlaneFixture plane(16, 8, kind);
    PlaneWriter writer = plane.Writer();
    writer.StartBand();
    writer.ScaledBlock(6);
    writer.Fill(50);
    const std::vector<uint8_t> bitstream = plane.Finish(writer);
    if (kind == 2) {
      EXPECT_EQ(plane.Decode(bitstream), -1);
      EXPECT_TRUE(plane.ReferenceFrom(0, 0));
    } else {
      EXPECT_EQ(plane.Decode(bitstream), static_cast<ptrdiff_t>(bitstream.size()));
      EXPECT_EQ(plane.D(15, 15), 50);  // below the decoded area, inside the allocated rows
    }
  }
}

TEST(DecodePlane, BrokenHeadersAndChunksKeepTheWholeReference) {
  // Three ways to fail before the first block: a tree whose list holds 3 twice, a count of 1023
  // over a capacity of 516, and a stream that ends after its tree codes. The zeros added to the
  // first two keep them from failing for want of bits instead.
  BitWriter repeatedList;
  const uint8_t list[] = {3, 3};
  WriteExplicitTree(repeatedList, 4, list, 2);
  repeatedList.WriteZeros(32 * 4);
  BitWriter aboveCapacity;
  aboveCapacity.WriteZeros(23 * 4);
  aboveCapacity.WriteBits(1023, 10);  // types of a 16-wide plane hold 516
  aboveCapacity.WriteZeros(64);
  BitWriter truncated;  // the trees and not one chunk
  truncated.WriteZeros(23 * 4);
  for (const BitWriter* bits : {&repeatedList, &aboveCapacity, &truncated}) {
    PlaneFixture plane(16, 16);
    EXPECT_EQ(plane.Decode(bits->Bytes()), -1);
    // The destination started at the marker, so this shows that a failure in the headers still
    // fills the whole decoded area from the reference.
    EXPECT_TRUE(plane.ReferenceFrom(0, 0));
  }
}

TEST(DecodePlane, ABitstreamCutShortBreaksWhereItRunsOut) {
  PlaneFixture whole(64, 32);
  PlaneWriter writer = whole.Writer();
  uint8_t raw[64];
  std::iota(raw, raw + 64, 100);
  for (uint32_t band = 0; band < 4; ++band) {
    writer.StartBand();
    for (uint32_t x = 0; x < 64; x += 8) {
      writer.Block(3);
      // The scan number goes through 0 to 15 twice over the 32 blocks, so the cut below falls in a
      // stream that uses the full set of scans.
      writer.Run(raw, (band * 8 + x / 8) % 16);  // block bits: read at the block
    }
  }
  const std::vector<uint8_t> bitstream = whole.Finish(writer);
  ASSERT_EQ(whole.Decode(bitstream), static_cast<ptrdiff_t>(bitstream.size()));
  PlaneFixture cut(64, 32);
  // Takes two words off the end, where bits that the last blocks need are stored; the first blocks
  // have theirs well before the cut.
  std::vector<uint8_t> shorter(bitstream.begin(), bitstream.end() - 8);
  EXPECT_EQ(cut.Decode(shorter), -1);
  // Some blocks decoded as in the whole stream, the rest kept the reference.
  EXPECT_EQ(cut.D(0, 0), whole.D(0, 0));
  EXPECT_TRUE(cut.ReferenceFrom(56, 24));
  EXPECT_NE(cut.dest, whole.dest);
}

}  // namespace
}  // namespace vexa
