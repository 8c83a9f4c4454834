// Lines of text drawn in our own bitmap font on a box of their own, for what the player writes
// over the picture; the same pixels on every backend, as no system font takes part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

// Room between the box's edge and its text.
inline constexpr int32_t kTextBlockPadding = 4;

struct TextBlockSize {
  int32_t width = 0, height = 0;
};

// The box that holds the lines, one glyph cell a character; empty for no lines.
TextBlockSize MeasureTextBlock(const std::vector<std::string>& lines);

// Fills the box with paper and writes the lines' glyph pixels with ink, as pixel values of
// bytesPerPixel (1 to 4) bytes at pixels, a top-down image of the measured size and the pitch.
void DrawTextBlock(const std::vector<std::string>& lines, uint8_t* pixels, int32_t pitch,
                   int32_t bytesPerPixel, uint32_t ink, uint32_t paper);

// Breaks a line after its ", " separators so that no piece is longer than width characters
// where that can be done; a word longer than that stays whole.
std::vector<std::string> WrapLine(const std::string& line, size_t width);

}  // namespace vexa
