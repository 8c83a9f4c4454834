/*
 * Checks DecodeVideoFrame by building packets whose decoded planes are known, decoding them and
 * comparing the result byte for byte. FrameBuffers holds a pair of pictures with their alpha
 * planes: a decode reads the current one as reference and writes the spare one, which is then
 * current. Scenes are therefore built from the buffers before the decode they belong to, and what
 * a test needs of the old state is saved first. Damaged packets, a stride too small, decoding in
 * place and the skipping of copies have tests of their own.
 */
#include "video/video_frame.h"

#include <gtest/gtest.h>

#include "encoder/plane_writer.h"
#include "format/movie_flags.h"
#include "support/video_streams.h"
#include "video/mmx_state.h"

namespace vexa {
namespace {

// Goes into the header flags when the packet carries an alpha plane. Whether that plane is decoded
// depends on MOVIE_ALPHA in the movie flags, so the two are varied separately.
constexpr uint32_t kHeaderAlpha = 0x00100000;
using testing::FrameBuffers;
using testing::FrameScene;
using testing::RandomFrame;

TEST(DecodeVideoFrame, DecodesEveryFramingAndSize) {
  struct Size {
    // 200x150 and 17x9 are not whole numbers of 8x8 blocks, so their last blocks reach past the
    // picture.
    uint32_t w, h;
  } sizes[] = {{8, 8}, {200, 150}, {17, 9}};
  struct Mode {
    uint32_t movieFlags;
    bool alphaInFile;
  } modes[] = {
      {0, false},
      {MOVIE_REV_BEFORE_I, false},
      {MOVIE_REV_BEFORE_I | MOVIE_REV_BEFORE_H, false},
      {MOVIE_ALPHA, true},
      {MOVIE_REV_BEFORE_I | MOVIE_ALPHA, true},
      {0, true},  // alpha in the file, not decoded
      {MOVIE_GRAYSCALE, false},
      {MOVIE_GRAYSCALE | MOVIE_REV_BEFORE_I | MOVIE_ALPHA, true},
  };
  // Runs on through sizes, modes and frames, so the 3 * 8 * 3 = 72 frames use seeds 1 to 72 and no
  // scene comes twice.
  uint32_t seed = 1;
  for (const Size& size : sizes) {
    for (const Mode& mode : modes) {
      FrameBuffers buffers(size.w, size.h);
      const uint32_t headerFlags = mode.alphaInFile ? kHeaderAlpha : 0;
      for (int frame = 0; frame < 3; ++frame, ++seed) {
        const FrameScene scene = RandomFrame(buffers, mode.movieFlags, mode.alphaInFile, seed);
        // The spare buffers are the ones about to be written. Saved here, they show afterwards
        // that a plane the flags leave out was not touched: alpha without MOVIE_ALPHA, chroma with
        // MOVIE_GRAYSCALE.
        const std::vector<uint8_t> alphaBefore = buffers.alphas[buffers.spare()];
        const std::vector<uint8_t> chromaBefore[2] = {buffers.Plane(buffers.spare(), 1),
                                                      buffers.Plane(buffers.spare(), 2)};
        ASSERT_TRUE(buffers.Decode(scene.packet, mode.movieFlags, headerFlags));
        const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h) +
                                  " flags " + std::to_string(mode.movieFlags) + " frame " +
                                  std::to_string(frame);
        ASSERT_EQ(buffers.Plane(buffers.current, 0), scene.expected[0]) << where;
        for (int c = 0; c < 2; ++c) {
          ASSERT_EQ(buffers.Plane(buffers.current, 1 + c),
                    (mode.movieFlags & MOVIE_GRAYSCALE) ? chromaBefore[c] : scene.expected[1 + c])
              << where;
        }
        ASSERT_EQ(buffers.alphas[buffers.current],
                  (mode.movieFlags & MOVIE_ALPHA) ? scene.expectedAlpha : alphaBefore)
            << where;
      }
    }
  }
}

TEST(DecodeVideoFrame, PlaneSetLayoutOf200By150) {
  // Sizes round up to whole 8x8 blocks: luma 150 rows to 152, chroma 100x75 to 104x80. Stride and
  // rows are given by the caller (208, 160) and halved for chroma.
  const PlaneSetLayout layout = ComputePlaneSetLayout(200, 150, 208, 160);
  EXPECT_EQ(layout.luma.width, 200u);
  EXPECT_EQ(layout.luma.height, 152u);
  EXPECT_EQ(layout.chroma.width, 104u);
  EXPECT_EQ(layout.chroma.height, 80u);
  EXPECT_EQ(layout.chroma.stride, 104u);
  EXPECT_EQ(layout.chroma.rows, 80u);
  // Luma takes 208 * 160 = 33280 bytes and each chroma plane 104 * 80 = 8320, so the chroma planes
  // start at 33280 and 41600 and the whole set ends at 49920.
  EXPECT_EQ(layout.chromaOffset[0], 208u * 160);
  EXPECT_EQ(layout.chromaOffset[1], 208u * 160 + 104 * 80);
  EXPECT_EQ(layout.bytes, 208u * 160 * 3 / 2);
  // 13 is 208 / 16 and 10 is 160 / 16, which with the extra byte makes 131.
  EXPECT_EQ(layout.mapBytes, 13u * 10 + 1);
}

// Damaged frames: what breaks keeps the reference (the current picture), the rest decodes.
enum Outcome { kDecoded, kReference, kPartly };

TEST(DecodeVideoFrame, DamagedFramesKeepTheReferenceWhereThePacketBreaks) {
  struct Case {
    const char* name;
    uint32_t movieFlags;
    bool alpha;
    // Edits a copy of the packet in place; the scene supplies the encoded plane sizes for finding
    // the cut. Length words are little-endian, so 0x40 in the second byte makes a length of at
    // least 16384, far more than such a small frame holds.
    std::function<void(std::vector<uint8_t>&, const FrameScene&)> damage;
    // Per plane (Y, first chroma, second chroma, alpha): decoded, reference, or broken part way.
    Outcome outcome[4];
  } cases[] = {
      {"Y length word past the packet",
       0,
       false,
       [](std::vector<uint8_t>& p, const FrameScene&) { p[1] = 0x40; },
       {kReference, kReference, kReference, kDecoded}},
      {"Y length word below 4",
       0,
       false,
       [](std::vector<uint8_t>& p, const FrameScene&) { p[0] = 3, p[1] = p[2] = p[3] = 0; },
       {kReference, kReference, kReference, kDecoded}},
      {"alpha length word past the packet",
       MOVIE_ALPHA,
       true,
       [](std::vector<uint8_t>& p, const FrameScene&) { p[2] = 0x40; },
       {kReference, kReference, kReference, kReference}},
      {"second chroma plane cut short",
       0,
       false,
       [](std::vector<uint8_t>& p, const FrameScene& s) {
         // The second chroma plane is last in the packet, so this leaves its first 4 bytes and
         // everything before it whole.
         p.resize(p.size() - s.planes[2].size() + 4);
       },
       {kDecoded, kDecoded, kPartly, kDecoded}},
      {"first chroma plane cut short",
       0,
       false,
       [](std::vector<uint8_t>& p, const FrameScene& s) {
         // Leaves 4 bytes of the first chroma plane and nothing of the second, which is why the
         // second is expected to equal the reference.
         p.resize(p.size() - s.planes[2].size() - s.planes[1].size() + 4);
       },
       {kDecoded, kPartly, kReference, kDecoded}},
      {"Y plane cut short without a length word",
       MOVIE_REV_BEFORE_I,
       false,
       [](std::vector<uint8_t>& p, const FrameScene& s) { p.resize(s.planes[0].size() - 4); },
       {kPartly, kReference, kReference, kDecoded}},
  };
  for (const Case& c : cases) {
    FrameBuffers buffers(40, 24);
    // A first frame gives the reference some content.
    ASSERT_TRUE(buffers.Decode(RandomFrame(buffers, c.movieFlags, c.alpha, 1).packet, c.movieFlags,
                               c.alpha ? kHeaderAlpha : 0));
    const FrameScene scene = RandomFrame(buffers, c.movieFlags, c.alpha, 2);
    std::vector<uint8_t> packet = scene.packet;
    c.damage(packet, scene);
    // Must be read before the decode, which changes current even when it fails.
    const int ref = buffers.current;
    EXPECT_FALSE(buffers.Decode(packet, c.movieFlags, c.alpha ? kHeaderAlpha : 0)) << c.name;
    for (int plane = 0; plane < 3; ++plane) {
      if (c.outcome[plane] == kReference) {
        // Over the decoded area: the reference.
        const PlaneGeometry& g = plane == 0 ? buffers.layout.luma : buffers.layout.chroma;
        const std::vector<uint8_t> now = buffers.Plane(buffers.current, plane);
        const std::vector<uint8_t> was = buffers.Plane(ref, plane);
        // Compares width by height and steps by stride, leaving out the bytes beyond the decoded
        // area, which need not match.
        for (uint32_t y = 0; y < g.height; ++y) {
          for (uint32_t x = 0; x < g.width; ++x) {
            ASSERT_EQ(now[y * g.stride + x], was[y * g.stride + x]) << c.name << " plane " << plane;
          }
        }
      } else if (c.outcome[plane] == kDecoded) {
        EXPECT_EQ(buffers.Plane(buffers.current, plane), scene.expected[plane]) << c.name;
      }
    }
    if (c.alpha) {
      // One comparison serves both outcomes: alpha must equal the reference if kReference is
      // expected and must differ from it otherwise.
      EXPECT_EQ(buffers.alphas[buffers.current] == buffers.alphas[ref], c.outcome[3] == kReference)
          << c.name;
    }
  }
}

TEST(DecodeVideoFrame, AStrideThatDoesNotFitThePictureWritesNothing) {
  FrameBuffers buffers(40, 24);
  const FrameScene scene = RandomFrame(buffers, 0, false, 3);
  std::vector<uint8_t> packet = scene.packet;
  std::vector<uint8_t> before = buffers.pictures[1];
  // Called directly, as the stride has to disagree with the buffers: 32 bytes a row cannot hold 40
  // pixels. The destination comes first, then the reference.
  EXPECT_FALSE(DecodeVideoFrame(buffers.pictures[1].data(), buffers.pictures[0].data(), nullptr,
                                nullptr, buffers.map.data(), buffers.sameBlocks.data(), 40, 24, 32,
                                32, packet.data(), static_cast<uint32_t>(packet.size()), 1,
                                buffers.bundles.buffers(), 0, 0));
  EXPECT_EQ(buffers.pictures[1], before);
}

// A movie of key frames only may decode into its one picture buffer.
TEST(DecodeVideoFrame, DecodesIntoItsOwnReference) {
  FrameBuffers buffers(40, 24);
  // Starts zeroed and is kept through both decodes, apart from the array that FrameBuffers owns.
  std::vector<uint8_t> same(buffers.layout.sameBytes);
  auto decodeInPlace = [&](const std::vector<uint8_t>& packet) {
    return DecodeVideoFrame(buffers.pictures[0].data(), buffers.pictures[0].data(), nullptr,
                            nullptr, buffers.map.data(), same.data(), 40, 24, buffers.lumaStride,
                            buffers.lumaRows, packet.data(), static_cast<uint32_t>(packet.size()),
                            1, buffers.bundles.buffers(), 0, 0);
  };
  // Motion may read blocks this same decode has already overwritten, so just the result is
  // checked, not the pixels.
  EXPECT_TRUE(decodeInPlace(RandomFrame(buffers, 0, false, 9).packet));  // motion included
  const std::vector<uint8_t> y = testing::FillPlane(buffers.layout.luma, buffers.lumaStride, 0, 7);
  const std::vector<uint8_t> c =
      testing::FillPlane(buffers.layout.chroma, buffers.lumaStride, 0, 9);
  // Planes made of fills take nothing from the reference, so their pixels are predictable even in
  // place. One encoded plane serves for both chroma planes.
  ASSERT_TRUE(decodeInPlace(testing::FramePacket(nullptr, y, true, &c, &c)));
  const std::vector<uint8_t> luma = buffers.Plane(0, 0), chroma = buffers.Plane(0, 2);
  for (uint32_t row = 0; row < 24; ++row) {
    for (uint32_t x = 0; x < 40; ++x) ASSERT_EQ(luma[row * buffers.lumaStride + x], 7);
  }
  EXPECT_EQ(chroma[0], 9);
}

TEST(DecodeVideoFrame, SetsMmxInUseFromTheFlags) {
  FrameBuffers buffers(8, 8);
  const FrameScene scene = RandomFrame(buffers, 0, false, 4);
  buffers.Decode(scene.packet, MOVIE_NO_MMX, 0);
  EXPECT_EQ(MmxInUse, 0);
  // The second decode shows that the setting is made anew for each frame: without MOVIE_NO_MMX it
  // returns to what the processor offers.
  buffers.Decode(scene.packet, 0, 0);
  EXPECT_EQ(MmxInUse, ProcessorHasPackedIntegers());
}

// A plane of copies, but for a fill of colour at every spacing-th block (none for 0) and a
// scaled fill at the second block column of the third band when there is room.
std::vector<uint8_t> CopyingPlane(const PlaneGeometry& g, uint32_t lumaStride, uint32_t movieFlags,
                                  uint32_t spacing, uint8_t colour) {
  PlaneWriter writer(g.width, lumaStride, movieFlags);
  // The scaled block covers x 8 to 23 and y 16 to 31, hence the minimum of 24 by 32.
  const bool scaled = spacing != 0 && g.width >= 24 && g.height >= 32;
  uint32_t block = 0;
  for (uint32_t y = 0; y < g.height; y += 8) {
    writer.StartBand();
    for (uint32_t x = 0; x < g.width; x += 8, ++block) {
      // A scaled block spans two columns and two bands. The upper band writes its type and colour,
      // the lower one just the marker 1, and both step over the second column. The block counter
      // advances once for the pair, which shifts later fills: 40 wide with spacing 5, bands 0 to 2
      // have a fill at x = 0, band 3 has none as block 15 falls on the marker, and band 4 has it
      // at x = 16.
      if (scaled && x == 8 && (y == 16 || y == 24)) {
        if (y == 16) writer.ScaledBlock(6), writer.Fill(colour);
        if (y == 24) writer.Block(1);
        x += 8;
      } else if (spacing != 0 && block % spacing == 0) {
        writer.Block(6), writer.Fill(colour);
      } else {
        writer.Block(0);
      }
    }
  }
  std::vector<uint8_t> bitstream;
  // An ASSERT cannot be used here, since it needs a function returning void.
  EXPECT_TRUE(writer.Finish(&bitstream));
  return bitstream;
}

// The decoder skips the copies that the spare picture already holds. Whatever the sequence of
// frames (copies, changes and copies again, damaged frames, alpha, both framings), every
// picture equals the one that copying every block gives.
TEST(DecodeVideoFrame, SkippedCopiesGiveThePicturesOfCopyingEveryBlock) {
  struct Mode {
    uint32_t movieFlags;
    bool alphaInFile;
  } modes[] = {
      {0, false},
      {MOVIE_REV_BEFORE_I | MOVIE_ALPHA, true},
      {MOVIE_ALPHA, true},
      {MOVIE_GRAYSCALE, false},
  };
  // r: random blocks of every kind; c: copies only; p: copies with a few fills and a scaled
  // block; d: a damaged random frame.
  const std::string sequence = "rccpcprccdccrcpcdcc";
  uint32_t seed = 40;
  for (const Mode& mode : modes) {
    const uint32_t headerFlags = mode.alphaInFile ? kHeaderAlpha : 0;
    for (const auto& [w, h] : {std::pair{40u, 40u}, {200u, 150u}}) {
      // Both sets decode the same packets. kept carries its sameBlocks from frame to frame, while
      // copying has them cleared each time.
      FrameBuffers kept(w, h), copying(w, h);
      uint8_t colour = 1;
      // The colour wraps at 256 (1, 38, ... 223, 4) and does not repeat within the 19 frames, so
      // the fills of a later p frame really change the picture.
      for (size_t f = 0; f < sequence.size(); ++f, ++seed, colour += 37) {
        const char kind = sequence[f];
        std::vector<uint8_t> packet;
        if (kind == 'r' || kind == 'd') {
          // Built from kept alone, yet valid for copying too, because the ASSERTs below stop the
          // test as soon as the two differ.
          packet = RandomFrame(kept, mode.movieFlags, mode.alphaInFile, seed).packet;
          // Losing the last third makes the decode fail part way. The c frames that follow then
          // show whether the record of equal blocks still holds after a broken frame.
          if (kind == 'd') packet.resize(packet.size() * 2 / 3);
        } else {
          const uint32_t spacing = kind == 'p' ? 5 : 0;
          const std::vector<uint8_t> y =
              CopyingPlane(kept.layout.luma, kept.lumaStride, mode.movieFlags, spacing, colour);
          const std::vector<uint8_t> c =
              CopyingPlane(kept.layout.chroma, kept.lumaStride, mode.movieFlags, spacing, colour);
          const bool gray = (mode.movieFlags & MOVIE_GRAYSCALE) != 0;
          // The luma plane doubles as alpha. The length word before luma is left out under
          // MOVIE_REV_BEFORE_I, and grayscale packets carry no chroma.
          packet = testing::FramePacket(mode.alphaInFile ? &y : nullptr, y,
                                        (mode.movieFlags & MOVIE_REV_BEFORE_I) == 0,
                                        gray ? nullptr : &c, gray ? nullptr : &c);
        }
        // With no block marked as already equal, this decode has to carry out all its copies. It
        // must come before each Decode, which may set marks again.
        std::fill(copying.sameBlocks.begin(), copying.sameBlocks.end(), 0);
        const bool clean = kept.Decode(packet, mode.movieFlags, headerFlags);
        EXPECT_EQ(copying.Decode(packet, mode.movieFlags, headerFlags), clean);
        EXPECT_EQ(clean, kind != 'd');
        const std::string where = std::to_string(w) + "x" + std::to_string(h) + " flags " +
                                  std::to_string(mode.movieFlags) + " frame " + std::to_string(f) +
                                  " " + kind;
        ASSERT_EQ(kept.pictures[kept.current], copying.pictures[copying.current]) << where;
        ASSERT_EQ(kept.alphas[kept.current], copying.alphas[copying.current]) << where;
      }
    }
  }
}

}  // namespace
}  // namespace vexa
