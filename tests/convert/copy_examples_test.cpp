// The worked examples of the copy, the families and the drivers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "convert/colour_tables.h"
#include "convert/pixel_format.h"
#include "convert_support.h"
#include "reference.h"
#include "video/mmx_state.h"

namespace vexa::test {
namespace {

// Moves a display mode to its place in the copy flags, ready to be or-ed with a format code and
// path bits.
constexpr uint32_t Mode(uint32_t mode) {
  return mode << kCopyModeShift;
}

TEST(CopyExamples, Family32AtMidGrayBothPaths) {
  Picture picture(16, 2, 1, false);
  picture.Fill(128, 128, 128);
  // 0 lets the packed routines run where the processor mask allows them, and kCopyNoPacked forces
  // the table path. At this mid level the two must agree exactly.
  for (uint32_t path : {0u, kCopyNoPacked}) {
    const Converted out = Convert(picture, 3 | path);
    for (uint32_t column = 0; column < 16; ++column) {
      EXPECT_EQ(out.Pixel(4, column, 1), 0x828282u);  // bytes 130, 130, 130, 0
    }
  }
}

TEST(CopyExamples, TopLumaOnBothPaths) {
  // A 16-wide row pair is all group routine: the packed result shows its unclamped luma.
  Picture picture(16, 2, 1, false);
  // Y = 235 gives 254 either way. For Y = 255 the luma table stops at 254, while the packed
  // arithmetic reaches 278 and is clamped to 255.
  for (auto [y, table, packed] : {std::tuple{235, 254u, 254u}, std::tuple{255, 254u, 255u}}) {
    picture.Fill(static_cast<uint8_t>(y), 128, 128);
    EXPECT_EQ(Convert(picture, 3 | kCopyNoPacked).Pixel(4, 5, 0), table * 0x010101u);
    // Without the packed routines (a lowered processor mask) the plain path runs.
    EXPECT_EQ(Convert(picture, 3).Pixel(4, 5, 0),
              (ProcessorHasPackedIntegers() ? packed : table) * 0x010101u);
  }
}

TEST(CopyExamples, Family32RPutsBlueInTheThirdByte) {
  Picture picture(8, 2, 1, false);
  picture.Fill(41, 240, 110);  // studio-range pure blue
  const Converted out = Convert(picture, 4 | kCopyNoPacked);
  const Rgb c = ChannelsFor(TableLuma(41), 240, 110);
  // Guards the example itself: blue has to stand out, or a pixel with its channels in the wrong
  // order could still match.
  EXPECT_GT(c.blue, 200u);
  EXPECT_EQ(out.Pixel(4, 0, 0), c.red | c.green << 8 | c.blue << 16);
}

TEST(CopyExamples, SixteenBitAlphaFamilies) {
  Picture picture(9, 2, 1, true);
  // The single alpha bit is the top bit of the alpha sample, so it flips between 127 and 128.
  for (auto [alpha, bit] : {std::pair{127, 0u}, std::pair{128, 0x8000u}}) {
    picture.Fill(100, 128, 128, static_cast<uint8_t>(alpha));
    EXPECT_EQ(Convert(picture, 8).Pixel(2, 3, 1) & 0x8000u, bit);
    // Gray: the tail pixel is the edge routine's and carries the alpha bit; groups write 0.
    const Converted gray = Convert(picture, 8 | kCopyGray);
    // Width 9 is one group of 8 plus one pixel, which makes column 8 the tail.
    EXPECT_EQ(gray.Pixel(2, 8, 1) & 0x8000u, bit);
    EXPECT_EQ(gray.Pixel(2, 0, 1) & 0x8000u, 0u);
  }
  picture.Fill(100, 128, 128, 0x9C);
  // Format 7 keeps the upper four alpha bits: 0x9C & 0xF0 = 0x90, shifted left by 8 gives 0x9000,
  // so the top nibble is 9.
  EXPECT_EQ(Convert(picture, 7).Pixel(2, 0, 0) >> 12, 0x9u);
  EXPECT_EQ(Convert(picture, 7 | kCopyNoPacked).Pixel(2, 0, 0) >> 12, 0x9u);
}

TEST(CopyExamples, FormatFiveWritesAlphaOnlyWithAnAlphaPlane) {
  Picture without(8, 2, 1, false), with(8, 2, 1, true);
  without.Fill(128, 128, 128);
  with.Fill(128, 128, 128, 0x5A);
  // Without an alpha plane the fourth byte is written as 0 rather than as opaque.
  EXPECT_EQ(Convert(without, 5).Pixel(4, 2, 0), 0x00828282u);
  EXPECT_EQ(Convert(with, 5).Pixel(4, 2, 0), 0x5A828282u);
}

TEST(CopyExamples, AlphaInPixelDoublingComesOnlyFromEdgeRoutines) {
  // Width 7 at column 0: one group of 4 pixels, then a tail of 3 through the row-pair routine.
  Picture picture(7, 3, 1, true);
  // One non-zero alpha for the whole picture, so the top byte of an output pixel tells which kind
  // of routine wrote it.
  picture.Fill(128, 128, 128, 0x77);
  for (uint32_t path : {0u, kCopyNoPacked}) {
    const Converted a = Convert(picture, 5 | Mode(3) | path);
    for (uint32_t column = 0; column < 14; ++column) {
      // Mode 3 doubles the columns and keeps the rows: the group's 4 pixels fill columns 0 to 7
      // and the tail's 3 fill columns 8 to 13. Source row 2 has no partner and goes through the
      // edge routine alone.
      EXPECT_EQ(a.Pixel(4, column, 0) >> 24, column < 8 ? 0u : 0x77u) << column;
      EXPECT_EQ(a.Pixel(4, column, 2) >> 24, 0x77u) << column;  // a single row: all edge
    }
    // 32RA borrows the row-pair routine of 32R here: its tail carries 0 as well.
    const Converted ra = Convert(picture, 6 | Mode(3) | path);
    for (uint32_t column = 0; column < 14; ++column) {
      EXPECT_EQ(ra.Pixel(4, column, 1) >> 24, 0u) << column;
      EXPECT_EQ(ra.Pixel(4, column, 2) >> 24, 0x77u) << column;
    }
  }
}

TEST(CopyExamples, YuvGrayWritesNeutralChroma) {
  Picture picture(21, 5, 1, false);
  for (uint32_t code : {13u, 14u}) {
    for (uint32_t path : {0u, kCopyNoPacked}) {
      const Converted out = Convert(picture, code | kCopyGray | path);
      for (uint32_t row = 0; row < 5; ++row) {
        // Ten whole pairs cover columns 0 to 19. The half pair at column 20 is left out because
        // row 4 is converted alone and stops before it.
        for (uint32_t pair = 0; pair < 10; ++pair) {
          const uint32_t word = out.Pixel(4, pair, row);
          // Format 13 puts luma first, so its chroma sits in bytes 1 and 3 of the pair; format 14
          // starts with chroma, in bytes 0 and 2.
          EXPECT_EQ(code == 13 ? (word >> 8) & 0xFF : word & 0xFF, 128u);
          EXPECT_EQ(code == 13 ? word >> 24 : (word >> 16) & 0xFF, 128u);
        }
      }
    }
  }
}

TEST(CopyExamples, YuyvOddWidthEndsWithAWholePairExceptOnASingleRow) {
  Picture picture(5, 3, 1, false);
  // The 0xEE fill marks bytes the copy never reached, which is how the missing last pair of row 2
  // is seen.
  const Converted out = Convert(picture, 13 | kCopyNoPacked, 0xEE);
  EXPECT_EQ(out.pitch, 12u);  // room for the last pair
  // Rows 0 and 1 are a row pair: the third pair carries column 5's sample.
  EXPECT_EQ(out.Pixel(4, 2, 1), picture.Y(4, 1) | picture.Cb(2, 0) << 8 | picture.Y(5, 1) << 16 |
                                    uint32_t{picture.Cr(2, 0)} << 24);
  // Row 2 is converted alone and stops after its last whole pair.
  EXPECT_EQ(out.Pixel(4, 2, 2), 0xEEEEEEEEu);
  EXPECT_NE(out.Pixel(4, 1, 2), 0xEEEEEEEEu);
}

TEST(CopyExamples, EightPixelGranularityLeavesThirteenAsEightAndFive) {
  // Packed 32-bit gray works in 8-pixel passes at the table's luma; the tail uses the gray table.
  if (!ProcessorHasPackedIntegers()) GTEST_SKIP() << "the packed routines are masked off";
  Picture picture(13, 2, 1, false);
  // Y = 89 is a level where the luma table (84) and the gray table (85) differ, so each pixel
  // reveals which routine produced it.
  picture.Fill(89, 128, 128);
  const Converted out = Convert(picture, 3 | kCopyGray);
  for (uint32_t column = 0; column < 13; ++column) {
    EXPECT_EQ(out.Pixel(4, column, 0), (column < 8 ? 84u : 85u) * 0x010101u) << column;
  }
}

TEST(CopyExamples, BottomUpBufferReceivesThePictureUpright) {
  Picture picture(37, 19, 5, false);
  // Stops at 14 because a bottom-up copy in format 15 writes nothing.
  for (uint32_t code = 1; code <= 14; ++code) {
    const uint32_t flags = code | kCopyNoPacked | kCopyWholeFrame;
    const Converted topDown = Convert(picture, flags);
    Movie& movie = picture.MovieFor(0);
    // Zeroed like the buffer Convert fills, since whole rows are compared, including bytes the
    // copy may leave alone.
    std::vector<uint8_t> bottomUp(topDown.bytes.size(), 0);
    // The buffer's first row in memory is its bottom row.
    CopyFrameToBuffer(&movie, bottomUp.data(), -static_cast<int32_t>(topDown.pitch), topDown.rows,
                      0, 0, flags);
    for (uint32_t row = 0; row < topDown.rows; ++row) {
      // Rows match in reverse: with 19 rows, picture row 0 is found in memory row 18.
      ASSERT_EQ(0, std::memcmp(topDown.bytes.data() + size_t{row} * topDown.pitch,
                               bottomUp.data() + size_t{topDown.rows - 1 - row} * topDown.pitch,
                               topDown.pitch))
          << "code " << code << " row " << row;
    }
  }
}

TEST(CopyExamples, RectangleFromAnOddRowAndColumnMatchesTheWholeCopy) {
  Picture picture(41, 30, 9, false);
  for (uint32_t code : {1u, 3u, 10u}) {
    for (uint32_t path : {0u, kCopyNoPacked}) {
      const uint32_t flags = code | path | kCopyWholeFrame;
      const Converted whole = Convert(picture, flags);
      Movie& movie = picture.MovieFor(0);
      std::vector<uint8_t> part(whole.bytes.size(), 0xEE);
      // Odd start row and column, odd width and height: the first row alone, the last alone,
      // and the chroma skip one less.
      const SourceRect rect = {3, 5, 21, 9};
      // The rectangle's own corner doubles as the destination position, so each pixel lands at the
      // offset it has in the whole copy and the buffers compare byte for byte.
      CopyFrameRectToBuffer(&movie, part.data(), static_cast<int32_t>(whole.pitch), whole.rows,
                            rect.x, rect.y, flags, rect);
      const uint32_t bpp = BytesPerPixelOf(code);
      for (uint32_t row = 0; row < whole.rows; ++row) {
        for (uint32_t column = 0; column < 41; ++column) {
          // The rectangle spans columns 3 to 23 and rows 5 to 13; everything else must still hold
          // the fill.
          const bool inside = row >= 5 && row < 14 && column >= 3 && column < 24;
          const size_t at = size_t{row} * whole.pitch + size_t{column} * bpp;
          for (uint32_t b = 0; b < bpp; ++b) {
            // Starting at column 3 shifts the grouping, so a pixel done by a packed group in one
            // copy may fall to an edge routine in the other. Above Y = 235 the two clamp luma
            // differently, and such pixels are left out.
            const bool packedClampDiffers = path == 0 && picture.Y(column, row) > 235;
            if (inside && packedClampDiffers) continue;
            ASSERT_EQ(part[at + b], inside ? whole.bytes[at + b] : 0xEE)
                << "code " << code << " row " << row << " column " << column;
          }
        }
      }
    }
  }
}

TEST(CopyExamples, MisalignedDestinationsGiveTheSamePicture) {
  Picture picture(45, 6, 11, false);
  for (uint32_t code : {1u, 2u, 9u, 13u}) {
    const uint32_t flags = code | kCopyNoPacked | kCopyWholeFrame;
    const Converted aligned = Convert(picture, flags);
    Movie& movie = picture.MovieFor(0);
    for (uint32_t offset = 1; offset < 4; ++offset) {
      if (code == 13 && offset != 2) continue;  // pairs start 4-byte aligned or at 2 mod 4
      // The spare 8 bytes leave room for the start offset of up to 3.
      std::vector<uint8_t> buffer(aligned.bytes.size() + 8, 0);
      CopyFrameToBuffer(&movie, buffer.data() + offset, static_cast<int32_t>(aligned.pitch),
                        aligned.rows, 0, 0, flags);
      EXPECT_EQ(0, std::memcmp(buffer.data() + offset, aligned.bytes.data(), aligned.bytes.size()))
          << "code " << code << " offset " << offset;
    }
  }
}

TEST(CopyExamples, ModeSixBlockChangesWhenEitherMapRowIsMarked) {
  Picture picture(32, 64, 3, false);
  picture.ClearMap();
  picture.MarkBlock(0, 1);  // the second map row of output block row 0
  // Mode 6 folds two map rows into one output block row, so marking either must convert the block.
  const Converted out = Convert(picture, 3 | Mode(6) | kCopyNoPacked, 0xEE);
  for (uint32_t row = 0; row < 64; ++row) {
    for (uint32_t column = 0; column < 32; ++column) {
      // The block lands on columns 0 to 15 and on the even rows 0 to 30; the odd rows between them
      // keep the fill.
      const bool written = row % 2 == 0 && row < 32 && column < 16;
      // Format 3 writes 0 into the fourth byte, so a converted pixel can never equal 0xEEEEEEEE
      // and the comparison is exact.
      EXPECT_EQ(out.Pixel(4, column, row) == 0xEEEEEEEEu, !written) << column << "," << row;
    }
  }
}

TEST(CopyExamples, Width200ConvertsTheRightStripAlways) {
  Picture picture(200, 32, 3, false);
  picture.ClearMap();
  // 200 columns hold 12 full blocks of 16, numbered 0 to 11, and a strip of 8. This block covers
  // columns 176 to 191 and rows 16 to 31.
  picture.MarkBlock(11, 1);  // the last full block column
  const Converted out = Convert(picture, 3 | kCopyNoPacked, 0xEE);
  for (uint32_t row = 0; row < 32; ++row) {
    for (uint32_t column = 0; column < 200; ++column) {
      // Columns 192 to 199 have no full block to be marked in, so they are converted whatever the
      // map says.
      const bool written = column >= 192 || (column >= 176 && row >= 16);
      EXPECT_EQ(out.Pixel(4, column, row) == 0xEEEEEEEEu, !written) << column << "," << row;
    }
  }
}

TEST(CopyExamples, AMapWithEveryBlockMarkedConvertsTheWholeFrame) {
  // 40 x 20 is not a multiple of 16 either way, so the loop also covers the right strip of 8
  // columns and the bottom strip of 4 rows.
  Picture picture(40, 20, 3, false);  // every map byte starts marked
  const Converted out = Convert(picture, 3 | kCopyNoPacked, 0xEE);
  for (uint32_t row = 0; row < 20; ++row) {
    for (uint32_t column = 0; column < 40; ++column) {
      EXPECT_NE(out.Pixel(4, column, row), 0xEEEEEEEEu);
    }
  }
}

TEST(CopyExamples, Yv12AtAnOddColumn) {
  Picture picture(20, 8, 3, false);
  Movie& movie = picture.MovieFor(0);
  const uint32_t pitch = 24, rows = 8;
  // 24 x 8 = 192 luma bytes, then two chroma planes of 8 x 12 / 2 = 48 bytes each.
  std::vector<uint8_t> buffer(pitch * rows + 2 * (rows * (pitch / 2) / 2), 0xEE);
  CopyFrameToBuffer(&movie, buffer.data(), pitch, rows, 1, 0, 15);
  // Starts at column 2 and covers 18 columns (one fewer, made even).
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t column = 0; column < pitch; ++column) {
      // Column 1 is moved up to 2 because a chroma sample spans two luma columns. Of the 20
      // picture columns, 19 remain, rounded down to 18, so columns 2 to 19 are written.
      const uint8_t expected = column >= 2 && column < 20 ? picture.Y(column - 2, row) : 0xEE;
      ASSERT_EQ(buffer[row * pitch + column], expected) << column << "," << row;
    }
  }
  const uint8_t* cr = buffer.data() + pitch * rows;
  // The Cr plane comes first, directly after the luma rows, and Cb follows it.
  const uint8_t* cb = cr + rows * (pitch / 2) / 2;
  for (uint32_t row = 0; row < rows / 2; ++row) {
    for (uint32_t column = 0; column < pitch / 2; ++column) {
      // Half of the luma span: output columns 1 to 9 take chroma samples 0 to 8.
      const bool inside = column >= 1 && column < 10;
      EXPECT_EQ(cr[row * 12 + column], inside ? picture.Cr(column - 1, row) : 0xEE);
      EXPECT_EQ(cb[row * 12 + column], inside ? picture.Cb(column - 1, row) : 0xEE);
    }
  }
  // Exchanged, and gray.
  CopyFrameToBuffer(&movie, buffer.data(), pitch, rows, 0, 0, 15 | kCopySwapChroma);
  // With the swap flag, the first plane receives Cb instead of Cr.
  EXPECT_EQ(cr[12 + 3], picture.Cb(3, 1));
  CopyFrameToBuffer(&movie, buffer.data(), pitch, rows, 0, 0, 15 | kCopyGray);
  EXPECT_EQ(cb[12 + 3], 128);
  // A bottom-up YV12 buffer has nowhere below it for the chroma planes: nothing is written.
  std::vector<uint8_t> before = buffer;
  CopyFrameToBuffer(&movie, buffer.data() + pitch * (rows - 1), -int32_t(pitch), rows, 0, 0, 15);
  EXPECT_EQ(buffer, before);
}

TEST(CopyExamples, NullOrEmptyCopiesWriteNothing) {
  Picture picture(8, 8, 3, false);
  Movie& movie = picture.MovieFor(0);
  std::vector<uint8_t> buffer(8 * 8 * 4, 0xEE);
  // These calls return 0 like a successful copy, so the buffer comparison at the end is what
  // proves that nothing was written.
  EXPECT_EQ(CopyFrameToBuffer(nullptr, buffer.data(), 32, 8, 0, 0, 3), 0);
  EXPECT_EQ(CopyFrameToBuffer(&movie, nullptr, 32, 8, 0, 0, 3), 0);
  EXPECT_EQ(CopyFrameRectToBuffer(&movie, buffer.data(), 32, 8, 0, 0, 3, {0, 0, 0, 8}), 0);
  movie.lastCopyFlags = 0;
  EXPECT_EQ(CopyFrameToBuffer(&movie, buffer.data(), 32, 8, 0, 0, 0), 0);  // code 0
  // A copy with format code 0 still records its flags: the caller's, 0 here, joined with the bits
  // the movie itself contributes through kCopyFromMovie.
  EXPECT_EQ(movie.lastCopyFlags, 0u | (movie.flags & kCopyFromMovie));
  EXPECT_EQ(buffer, std::vector<uint8_t>(8 * 8 * 4, 0xEE));
}

// Wherever the picture lands and whatever the pitch, nothing outside the rows is touched.
TEST(CopyExamples, NothingIsWrittenOutsideTheDestination) {
  Picture picture(35, 21, 13, true);
  picture.MarkRandomBlocks(2);
  // A fixed seed keeps the sequence of sizes and positions the same on each run.
  std::mt19937 random(5);
  for (uint32_t code = 1; code <= 15; ++code) {
    for (uint32_t mode = 0; mode <= 7; ++mode) {
      for (int trial = 0; trial < 4; ++trial) {
        const uint32_t bpp = BytesPerPixelOf(code);
        // The destination may be smaller or larger than the 35 x 21 picture, and the start lies
        // anywhere inside it, so many trials have to be clipped on the right and at the bottom.
        const uint32_t columns = 5 + random() % 60, rows = 3 + random() % 40;
        // Up to 2 extra bytes make pitches that are no multiple of the pixel size.
        const uint32_t pitch = columns * bpp + random() % 3;
        const uint32_t x = random() % columns, y = random() % rows;
        // Only format 15 needs room behind the rows for two chroma planes; 5 rows with a pitch of
        // 13 give 2 * (5 * 6 / 2) = 30 bytes.
        const size_t planes = code == 15 ? 2 * (rows * (pitch / 2) / 2) : 0;
        const size_t bytes = size_t{pitch} * rows + planes;
        // 64 guard bytes go before and after the destination.
        std::vector<uint8_t> buffer(bytes + 128, 0xEE);
        // Bit 0 of the trial picks the row direction and bit 1 the whole-frame flag, so the four
        // trials cover each combination.
        const bool bottomUp = trial & 1;
        uint8_t* first = buffer.data() + 64;  // a bottom-up buffer's first row is its last
        Movie& movie = picture.MovieFor(mode);
        CopyFrameToBuffer(&movie, first, bottomUp ? -int32_t(pitch) : int32_t(pitch), rows, x, y,
                          code | mode << kCopyModeShift | (trial & 2 ? kCopyWholeFrame : 0));
        for (size_t i = 0; i < buffer.size(); ++i) {
          const bool inRows = i >= 64 && i < 64 + bytes;
          // For i below 64 the subtraction wraps, but inRows is false there and the byte is
          // checked whatever padding says.
          const size_t inRow = (i - 64) % pitch;
          // Bytes of a row beyond its last whole pixel.
          const bool padding = i < 64 + size_t{pitch} * rows && inRow >= pitch / bpp * bpp;
          // With 3 bytes per pixel and a pitch of 32, the pixels end at byte 30, so bytes 30 and
          // 31 of each row must keep the fill.
          if (!inRows || padding) {
            ASSERT_EQ(buffer[i], 0xEE) << "code " << code << " mode " << mode << " at " << i
                                       << " trial " << trial << " columns " << columns << " rows "
                                       << rows << " pitch " << pitch << " x " << x << " y " << y;
          }
        }
      }
    }
  }
}

TEST(PixelBufferLayout, PitchAndSizeForEachCode) {
  Picture picture(7, 5, 1, false);
  const Movie& movie = picture.MovieFor(0);
  PixelBufferLayout layout;
  // Code 0 has no layout; the false result is what makes Convert return an empty buffer.
  EXPECT_FALSE(PixelBufferLayoutFor(movie, 0, &layout));
  ASSERT_TRUE(PixelBufferLayoutFor(movie, 1, &layout));
  // 7 pixels of 3 bytes, with no rounding up to a multiple of 4.
  EXPECT_EQ(layout.pitch, 21u);
  EXPECT_EQ(layout.bytes, 105u);
  ASSERT_TRUE(PixelBufferLayoutFor(movie, 13, &layout));
  EXPECT_EQ(layout.pitch, 16u);  // 8 pixels: whole pairs
  ASSERT_TRUE(PixelBufferLayoutFor(movie, 15, &layout));
  EXPECT_EQ(layout.pitch, 8u);
  EXPECT_EQ(layout.rows, 6u);
  // 7 x 5 is rounded up to 8 x 6 = 48 luma bytes, and each chroma plane is 4 x 3 = 12.
  EXPECT_EQ(layout.bytes, 48u + 2 * 12u);
}

}  // namespace
}  // namespace vexa::test
