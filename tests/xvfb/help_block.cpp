// Writes the list of keys as the player's overlay draws it, for a check that compares it with
// a real window: help_block OUT.png
#include <cstdio>
#include <string>
#include <vector>

#include "media/png_file.h"
#include "player/overlay.h"
#include "player/text_block.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: help_block OUT.png\n");
    return 2;
  }
  const std::vector<std::string>& lines = vexa::HelpLines();
  const vexa::TextBlockSize size = vexa::MeasureTextBlock(lines);
  // 0x00BBGGRR colours stored little-endian are R, G, B and a spare byte.
  std::vector<uint8_t> rgbx(static_cast<size_t>(size.width) * size.height * 4);
  vexa::DrawTextBlock(lines, rgbx.data(), size.width * 4, 4, vexa::kOverlayInk,
                      vexa::kOverlayPaper);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < rgbx.size(); i += 4) rgb.insert(rgb.end(), &rgbx[i], &rgbx[i + 3]);
  std::string error;
  if (!vexa::WritePng(argv[1], rgb.data(), static_cast<uint32_t>(size.width),
                      static_cast<uint32_t>(size.height), int64_t{size.width} * 3,
                      vexa::PngPixels::kRgb, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
