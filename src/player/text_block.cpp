/*
 * Measures, draws and wraps text on a grid of fixed-size glyph cells. DrawTextBlock measures its
 * lines again with MeasureTextBlock, so a caller's image must have been sized for the same lines.
 * WrapLine works on one line beforehand and counts in characters, which match cells one to one.
 */
#include "player/text_block.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/bitmap_font.h"

namespace vexa {

using platform::kGlyphHeight;
using platform::kGlyphWidth;

// The padding counts on both sides: three lines, the longest of 10 characters, need 10 *
// kGlyphWidth + 8 by 3 * kGlyphHeight + 8.
TextBlockSize MeasureTextBlock(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  return {static_cast<int32_t>(longest) * kGlyphWidth + 2 * kTextBlockPadding,
          static_cast<int32_t>(lines.size()) * kGlyphHeight + 2 * kTextBlockPadding};
}

void DrawTextBlock(const std::vector<std::string>& lines, uint8_t* pixels, int32_t pitch,
                   int32_t bytesPerPixel, uint32_t ink, uint32_t paper) {
  const TextBlockSize size = MeasureTextBlock(lines);
  // Pixel values are stored in the machine's order, as the display reads them.
  const auto put = [bytesPerPixel](uint8_t* at, uint32_t value) {
    // Copying bytes lets pixels of 3 bytes start at any address, and writes nothing beyond the
    // pixel.
    std::memcpy(at, &value, static_cast<size_t>(bytesPerPixel));
  };
  for (int32_t y = 0; y < size.height; ++y) {
    uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < size.width; ++x) put(row + x * bytesPerPixel, paper);
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    const int32_t top = kTextBlockPadding + static_cast<int32_t>(n) * kGlyphHeight;
    for (size_t i = 0; i < lines[n].size(); ++i) {
      const uint8_t* rows = platform::GlyphRows(lines[n][i]);
      const int32_t left = kTextBlockPadding + static_cast<int32_t>(i) * kGlyphWidth;
      for (int32_t r = 0; r < kGlyphHeight; ++r) {
        uint8_t* row = pixels + static_cast<std::ptrdiff_t>(top + r) * pitch;
        for (int32_t c = 0; c < kGlyphWidth; ++c) {
          // The leftmost column is the highest bit of the cell: column 0 tests bit kGlyphWidth -
          // 1, the last column bit 0.
          if (rows[r] >> (kGlyphWidth - 1 - c) & 1) put(row + (left + c) * bytesPerPixel, ink);
        }
      }
    }
  }
}

// Fills each piece greedily: "ab, cd, ef" at width 7 gives "ab, cd," (exactly 7) and "ef".
std::vector<std::string> WrapLine(const std::string& line, size_t width) {
  std::vector<std::string> pieces;
  std::string current;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(", ", start);
    end = end == std::string::npos ? line.size() : end + 1;  // the comma stays with its word
    const std::string word = line.substr(start, end - start);
    // The separator's space is dropped here and put back only when the next word joins the same
    // piece, so no piece starts with it.
    start = end < line.size() && line[end] == ' ' ? end + 1 : end;
    const size_t joined = current.empty() ? word.size() : current.size() + 1 + word.size();
    if (!current.empty() && joined > width) {
      pieces.push_back(current);
      current.clear();
    }
    current += (current.empty() ? "" : " ") + word;
  }
  // An empty line still yields one empty piece, so it keeps its row when drawn.
  if (!current.empty() || pieces.empty()) pieces.push_back(current);
  return pieces;
}

}  // namespace vexa
