/*
 * Checks the drawing of small text boxes into raw pixel memory, the measuring that tells how large
 * that memory must be, and the wrapping of long lines. A caller measures the lines first, provides
 * a buffer of that size and then draws the same lines into it. The drawn box is compared pixel by
 * pixel with a picture written out as text.
 */
#include "player/text_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vexa {
namespace {

// The glyph pixels of "I." and "-" in the font's 7 x 13 cells, beside the box's padding.
const char* const kExpected[] = {
    "......................", "......................", "......................",
    "......................", "......................", "......................",
    "......###.............", ".......#..............", ".......#..............",
    ".......#..............", ".......#..............", ".......#..............",
    ".......#.....##.......", "......###....##.......", "......................",
    "......................", "......................", "......................",
    "......................", "......................", "......................",
    "......................", "......................", ".....#####............",
    "......................", "......................", "......................",
    "......................", "......................", "......................",
    "......................", "......................", "......................",
    "......................",
};

TEST(TextBlock, DrawsTheFontsGlyphsInTheirCellsOnPaperOfEveryPixelSize) {
  const std::vector<std::string> lines = {"I.", "-"};
  const TextBlockSize size = MeasureTextBlock(lines);
  ASSERT_EQ(size.width, 2 * 7 + 8);
  ASSERT_EQ(size.height, 2 * 13 + 8);
  for (int32_t bytes : {1, 2, 3, 4}) {
    // The shift keeps the upper bytes, so the colour fits the pixel: for 2 bytes the ink is 0xA1B2
    // and the paper 0x0102.
    const uint32_t ink = 0xA1B2C3D4u >> (32 - 8 * bytes), paper = 0x01020304u >> (32 - 8 * bytes);
    // For one byte a pixel the pitch is 22 + 3 = 25. The three spare bytes keep their 0xEE filling
    // unless drawing runs past the box.
    const int32_t pitch = size.width * bytes + 3;  // rows wider than the box stay untouched
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * size.height, 0xEE);
    DrawTextBlock(lines, pixels.data(), pitch, bytes, ink, paper);
    for (int32_t y = 0; y < size.height; ++y) {
      for (int32_t x = 0; x < size.width; ++x) {
        // Cleared for each pixel, because the copy fills only as many bytes as the pixel has.
        uint32_t value = 0;
        std::memcpy(&value, &pixels[y * pitch + x * bytes], bytes);
        const char want = kExpected[y][x];
        EXPECT_EQ(value, want == '#' ? ink : paper) << bytes << " bytes at " << x << "," << y;
      }
      for (int32_t i = size.width * bytes; i < pitch; ++i) EXPECT_EQ(pixels[y * pitch + i], 0xEE);
    }
  }
}

// No lines means no box at all, not even the 8 pixels of padding. An empty line among others still
// takes its 13 rows.
TEST(TextBlock, MeasuresTheLongestLine) {
  EXPECT_EQ(MeasureTextBlock({}).width, 0);
  EXPECT_EQ(MeasureTextBlock({}).height, 0);
  const TextBlockSize size = MeasureTextBlock({"ab", "", "abcd"});
  EXPECT_EQ(size.width, 4 * 7 + 8);
  EXPECT_EQ(size.height, 3 * 13 + 8);
}

// A line breaks after a comma, not after a colon, and the space at the break is dropped. "Fr: 1,
// FPS: 9.9," has exactly 16 characters, so it still fits a width of 16.
TEST(TextBlock, WrapsAfterSeparators) {
  const struct {
    const char* line;
    size_t width;
    std::vector<std::string> pieces;
  } cases[] = {
      {"Fr: 1, FPS: 9.9, Buf: 5%", 100, {"Fr: 1, FPS: 9.9, Buf: 5%"}},
      {"Fr: 1, FPS: 9.9, Buf: 5%", 16, {"Fr: 1, FPS: 9.9,", "Buf: 5%"}},
      {"Fr: 1, FPS: 9.9, Buf: 5%", 10, {"Fr: 1,", "FPS: 9.9,", "Buf: 5%"}},
      {"Fr: 1, FPS: 9.9, Buf: 5%", 1, {"Fr: 1,", "FPS: 9.9,", "Buf: 5%"}},  // words stay whole
      {"", 5, {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapLine(c.line, c.width), c.pieces) << c.width;
}

}  // namespace
}  // namespace vexa
