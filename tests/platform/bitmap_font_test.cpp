/*
 * Measures the glyphs of the bitmap font and holds them to the rows and columns that text layout
 * relies on. BoundsOf scans one glyph for its inked area, and the tests compare those bounds or
 * the raw rows. Each row is one byte, with the leftmost pixel in bit kGlyphWidth - 1.
 */
#include "platform/bitmap_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vexa::platform {
namespace {

// Starts inside out, so a glyph without ink keeps bottom and right at -1.
struct InkBounds {
  int top = kGlyphHeight, bottom = -1, left = kGlyphWidth, right = -1;
};

InkBounds BoundsOf(char c) {
  InkBounds b;
  const uint8_t* rows = GlyphRows(c);
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      if (rows[y] >> (kGlyphWidth - 1 - x) & 1) {
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      }
    }
  }
  return b;
}

TEST(BitmapFont, EveryCharacterHasAGlyphOfItsOwn) {
  for (int a = 0x21; a < 0x7F; ++a) {
    EXPECT_GE(BoundsOf(static_cast<char>(a)).bottom, 0) << static_cast<char>(a);
    for (int b = a + 1; b < 0x7F; ++b) {
      EXPECT_NE(std::memcmp(GlyphRows(static_cast<char>(a)), GlyphRows(static_cast<char>(b)),
                            kGlyphHeight),
                0)
          << static_cast<char>(a) << " and " << static_cast<char>(b);
    }
  }
  EXPECT_EQ(BoundsOf(' ').bottom, -1);
  // Compares pointers: these characters share the question mark's own rows. '\xE9' is negative
  // where char is signed, so it cannot serve as an index as it is.
  for (char outside : {'\0', '\t', '\x7F', '\xE9'}) EXPECT_EQ(GlyphRows(outside), GlyphRows('?'));
}

// Text is laid out on these rows, so a redrawn glyph must keep to them.
TEST(BitmapFont, LettersAndDigitsKeepToTheBaselineAndTheirHeights) {
  // Q, f, i, j and t stand in no group, so their extents are not fixed here.
  const struct {
    const char* characters;
    int top, bottom;
  } groups[] = {
      {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", 2, 9},
      {"acemnorsuvwxz", 4, 9},
      {"bdhkl", 1, 9},
      {"gpqy", 4, 11},
  };
  for (const auto& group : groups) {
    for (const char* c = group.characters; *c; ++c) {
      const InkBounds b = BoundsOf(*c);
      EXPECT_EQ(b.top, group.top) << *c;
      EXPECT_EQ(b.bottom, group.bottom) << *c;
    }
  }
  // Digits are all of one width, so columns of figures line up.
  for (char digit = '0'; digit <= '9'; ++digit) {
    EXPECT_EQ(BoundsOf(digit).left, 1) << digit;
    EXPECT_EQ(BoundsOf(digit).right, 5) << digit;
  }
}

}  // namespace
}  // namespace vexa::platform
