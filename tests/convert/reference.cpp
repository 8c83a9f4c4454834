/*
 * Computes, pixel by pixel, the values a frame copy may leave in a destination buffer, and
 * compares a whole buffer with them. CheckCopy first lists the expected writes as slots, taking
 * their values from RgbExpectation or PairWord, which build on the luma, chroma and packing
 * helpers. It then reads the buffer at those slots and requires the bytes outside them to be
 * unchanged. The helpers keep no state, so other tests can call them for single values.
 */
#include "reference.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace vexa::test {

// Clamps to 16..235 before scaling by 38154 / 32768, about 255 / 219. The shift rounds down, so
// 235 gives 254, not 255.
int32_t TableLuma(uint8_t y) {
  return (std::clamp(y - 16, 0, 219) * 38154) >> 15;
}
// Has the same scale as TableLuma, since 4 x 19077 / 65536 equals 38154 / 32768, so the two agree
// up to 235. Above that nothing limits it: 255 gives 278.
int32_t PackedLuma(uint8_t y) {
  return (std::max(y - 16, 0) * 4 * 19077) >> 16;
}
int32_t ChromaTerm(uint8_t s, int32_t factor) {
  // Division truncates towards zero where a shift would round down: s = 127 with factor 66101
  // gives -2, not -3.
  return (s - 128) * factor / 32768;
}

// Gives exactly 255 from 235 up, where TableLuma stops at 254. Between the ends the division
// rounds down: 126 gives 28050 / 219 = 128.
uint32_t GrayLevel(uint8_t y) {
  if (y <= 16) return 0;
  if (y >= 235) return 255;
  return 255 * (y - 16) / 219;
}

namespace {

uint32_t Clamp8(int32_t v) {
  return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

bool IsYuv(uint32_t code) {
  return code == 13 || code == 14;
}

uint32_t BytesOf(uint32_t code) {
  if (code <= 2) return 3;
  if (code <= 6) return 4;
  return 2;
}

// The one or two colours a pixel may have, and its alpha bits. With alphaMask 0 the whole pixel is
// compared as colour, so an unused top byte must be 0.
struct Expectation {
  uint32_t values[2];
  int count;
  uint32_t alphaMask, alphaBits;
  bool alphaExact;
  bool Accepts(uint32_t pixel) const {
    const uint32_t colour = pixel & ~alphaMask, alpha = pixel & alphaMask;
    const bool colourOk = std::find(values, values + count, colour) != values + count;
    // When alpha is not exact, a pixel with all alpha bits 0 passes as well.
    return colourOk && (alpha == alphaBits || (!alphaExact && alpha == 0));
  }
};

uint32_t RgbValue(uint32_t code, const Rgb& c) {
  if (code >= 7) return Pack16(FieldsOf(code), c);
  // These codes hold red in the lowest byte, the others blue.
  const bool reversed = code == 2 || code == 4 || code == 6;
  return (reversed ? c.red : c.blue) | c.green << 8 | (reversed ? c.blue : c.red) << 16;
}

Expectation RgbExpectation(const CopyCase& c, bool alphaFamily, uint8_t y, uint8_t cb, uint8_t cr,
                           uint8_t a) {
  Expectation e{{0, 0}, 0, 0, 0, true};
  // The table value is listed first; the packed value is added as an alternative only when the
  // case allows the packed path.
  for (int path = 0; path < (c.packed ? 2 : 1); ++path) {
    const bool packedPath = path == 1;
    uint32_t value;
    if (c.gray) {
      value = GrayValue(c.code, y, packedPath);
    } else {
      Rgb ch = ChannelsFor(packedPath ? PackedLuma(y) : TableLuma(y), cb, cr);
      if (c.swap) std::swap(ch.blue, ch.red);
      value = RgbValue(c.code, ch);
    }
    e.values[e.count++] = value;
  }
  if (alphaFamily) {
    if (c.code == 7) {
      // Alpha keeps its top bits only: 0xAB becomes 0xA000 here and 0x8000 for code 8.
      e.alphaMask = 0xF000, e.alphaBits = (a & 0xF0u) << 8;
    } else if (c.code == 8) {
      e.alphaMask = 0x8000, e.alphaBits = (a & 0x80u) << 8;
    } else {
      e.alphaMask = 0xFF000000u, e.alphaBits = uint32_t{a} << 24;
    }
    // Gray and double-width group routines are shared with the alpha-free families.
    e.alphaExact = !c.gray && WidthScaleOf(c.mode) == 1;
  }
  return e;
}

uint32_t PairWord(bool uyvy, uint32_t y0, uint32_t y1, uint32_t cb, uint32_t cr) {
  // The word is compared as read from memory on a little-endian machine, so the lowest byte comes
  // first: cb y0 cr y1, or y0 cb y1 cr.
  return uyvy ? (cb | y0 << 8 | cr << 16 | y1 << 24) : (y0 | cb << 8 | y1 << 16 | cr << 24);
}

// One expected write: its place in the buffer, its size and the accepted values. Column and row
// name the source pixel for the failure message.
struct Slot {
  size_t offset;
  uint32_t bytes;
  Expectation expectation;
  uint32_t column, row;
};

}  // namespace

// Clamps only after the chroma is added, so luma above 255 still matters. With cb = 100 the blue
// term is -56: packed luma 278 gives 222, table luma 254 gives 198.
Rgb ChannelsFor(int32_t luma, uint8_t cb, uint8_t cr) {
  return {Clamp8(luma + ChromaTerm(cb, 66101)),
          Clamp8(luma + ChromaTerm(cb, -12837) + ChromaTerm(cr, -26639)),
          Clamp8(luma + ChromaTerm(cr, 52299))};
}

Fields FieldsOf(uint32_t code) {
  switch (code) {
    case 7:
      return {4, 0, 4, 4, 4, 8};
    case 8:
    case 9:
      return {5, 0, 5, 5, 5, 10};
    case 10:
      return {5, 0, 6, 5, 5, 11};
    case 11:
      return {6, 0, 5, 6, 5, 11};
    case 12:
      return {6, 0, 6, 6, 4, 12};
    default:
      return {0, 0, 0, 0, 0, 0};
  }
}

// Drops the low bits without rounding. In the layout of code 10, blue 255, green 128 and red 0
// give 31 | 32 << 5 = 0x041F. Channels must not exceed 255, or they spill into the next field.
uint32_t Pack16(const Fields& f, const Rgb& c) {
  return (c.blue >> (8 - f.blueBits)) << f.bluePosition |
         (c.green >> (8 - f.greenBits)) << f.greenPosition |
         (c.red >> (8 - f.redBits)) << f.redPosition;
}

uint32_t GrayValue(uint32_t code, uint8_t y, bool packedPath) {
  if (code >= 7) {
    if (packedPath) return PackedGray16(code, y);
    const uint32_t g = GrayLevel(y);
    return Pack16(FieldsOf(code), {g, g, g});
  }
  const uint32_t level = packedPath ? std::min<uint32_t>(PackedLuma(y), 255) : GrayLevel(y);
  // Repeats the level in the three colour bytes, so the order of red and blue does not matter.
  return level * 0x010101u;
}

uint32_t PackedGray16(uint32_t code, uint8_t y) {
  const bool coarse = code == 7 || code == 12;
  const uint32_t level =
      std::min<uint32_t>((std::max(y - 16, 0) * (coarse ? 4769 : 9538)) >> 16, coarse ? 15 : 31);
  // Multiplying by the pattern puts the level into the three fields, shifted up where a field has
  // more bits than the level. For code 10 and y = 235 the level is 31, and 31 x 0x0841 = 0xFFDF,
  // with green at 62 of 63.
  static constexpr uint32_t kPattern[13] = {0,      0,      0,      0,      0,      0,     0,
                                            0x0111, 0x0421, 0x0421, 0x0841, 0x0842, 0x1104};
  return level * kPattern[code];
}

::testing::AssertionResult CheckCopy(Picture& picture, const CopyCase& c,
                                     const std::vector<uint8_t>& before,
                                     const std::vector<uint8_t>& after, size_t origin,
                                     uint32_t pitch, uint32_t x, uint32_t y) {
  const uint32_t w = picture.width(), h = picture.height();
  const uint32_t hs = WidthScaleOf(c.mode), bpp = BytesOf(c.code);
  const bool mode6 = c.mode == 6;
  // Mode 6 converts every second source row, so a row index here stands for source row 2 x index.
  const uint32_t convertedRows = mode6 ? h / 2 : h;
  const bool alphaFamily = picture.hasAlpha() && c.code >= 5 && c.code <= 8;

  auto converted = [&](uint32_t column, uint32_t row) {
    // Columns and rows past the last whole 16 x 16 block are converted whatever the map says: at
    // width 40, columns 32 to 39.
    if (c.whole || column >= (w & ~15u)) return true;
    if (!mode6) return row >= (h & ~15u) || picture.MapEntry(column / 16, row / 16) != 0;
    const uint32_t i = row / 2;
    if (i >= (convertedRows & ~15u)) return true;
    // Sixteen converted rows cover 32 source rows in mode 6, so either of two map rows marks the
    // block. Index 17 is source row 34 and looks at map rows 2 and 3.
    return (picture.MapEntry(column / 16, 2 * (i / 16)) |
            picture.MapEntry(column / 16, 2 * (i / 16) + 1)) != 0;
  };

  std::vector<Slot> slots;
  for (uint32_t index = 0; index < convertedRows; ++index) {
    const uint32_t row = mode6 ? 2 * index : index;
    // In mode 6 two converted rows share a chroma row and the next one is passed over: indices 0
    // and 1 use row 0, 2 and 3 use row 2.
    const uint32_t chromaRow = mode6 ? 2 * (index / 2) : row / 2;
    const bool single = index == convertedRows - 1 && (convertedRows & 1);
    std::vector<uint32_t> lines;
    if (c.mode == 1 || c.mode == 4) {
      lines = {2 * row, 2 * row + 1};
    } else if (c.mode == 2 || c.mode == 5) {
      // The line between is not listed, so the final loop requires it to be unchanged.
      lines = {2 * row};
    } else {
      lines = {row};
    }
    auto add = [&](uint32_t destinationColumn, uint32_t bytes, const Expectation& e,
                   uint32_t column) {
      for (uint32_t line : lines) {
        slots.push_back({origin + size_t{y + line} * pitch + size_t{x + destinationColumn} * bpp,
                         bytes, e, column, row});
      }
    };
    for (uint32_t column = 0; column < w; ++column) {
      if (!converted(column, row)) continue;
      uint8_t cb = picture.Cb(column / 2, chromaRow), cr = picture.Cr(column / 2, chromaRow);
      if (IsYuv(c.code)) {
        if (c.swap) std::swap(cb, cr);
        if (c.gray) cb = cr = 128;
        const bool uyvy = c.code == 14;
        if (hs == 2) {
          const uint8_t luma = picture.Y(column, row);
          add(2 * column, 4, {{PairWord(uyvy, luma, luma, cb, cr)}, 1, 0, 0, true}, column);
        } else if ((column & 1) == 0 && (column + 1 < w || !single)) {
          // A word covers two pixels, so at an odd width the last one takes its second luma from
          // column w and reaches one pixel past the frame. In an unpaired last row that word is
          // not expected, and its bytes must stay as they were.
          const uint32_t word =
              PairWord(uyvy, picture.Y(column, row), picture.Y(column + 1, row), cb, cr);
          add(column, 4, {{word}, 1, 0, 0, true}, column);
        }
        continue;
      }
      const Expectation e = RgbExpectation(c, alphaFamily, picture.Y(column, row), cb, cr,
                                           alphaFamily ? picture.A(column, row) : 0);
      for (uint32_t k = 0; k < hs; ++k) add(column * hs + k, bpp, e, column);
    }
  }

  std::vector<bool> covered(after.size(), false);
  for (const Slot& s : slots) {
    if (s.offset + s.bytes > after.size()) {
      return ::testing::AssertionFailure() << "reference slot outside the buffer";
    }
    // Starts at 0 because two- and three-byte pixels fill only the low bytes.
    uint32_t pixel = 0;
    std::memcpy(&pixel, after.data() + s.offset, s.bytes);
    if (!s.expectation.Accepts(pixel)) {
      std::ostringstream text;
      text << std::hex << "pixel of source column " << std::dec << s.column << " row " << s.row
           << " is 0x" << std::hex << pixel << ", expected 0x" << s.expectation.values[0];
      if (s.expectation.count > 1) text << " or 0x" << s.expectation.values[1];
      text << " with alpha bits 0x" << s.expectation.alphaBits;
      return ::testing::AssertionFailure() << text.str();
    }
    for (uint32_t b = 0; b < s.bytes; ++b) covered[s.offset + b] = true;
  }
  for (size_t i = 0; i < after.size(); ++i) {
    if (!covered[i] && after[i] != before[i]) {
      return ::testing::AssertionFailure()
             << "byte " << i << " outside the converted pixels changed";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vexa::test
