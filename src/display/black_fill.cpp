/*
 * Writes black into a pixel buffer row by row, choosing the byte pattern from the format code.
 * Each row starts at y times pitch from the destination, so padding beyond the width keeps its old
 * bytes. A null destination or a code of 0 or less writes nothing.
 */
#include "display/black_fill.h"

#include <cstddef>
#include <cstring>

#include "convert/pixel_format.h"

namespace vexa {

void FillBlack(uint8_t* destination, int32_t pitch, uint32_t width, uint32_t height,
               int32_t formatCode) {
  if (destination == nullptr || formatCode <= 0) return;
  const auto row = [&](uint32_t y) { return destination + static_cast<ptrdiff_t>(y) * pitch; };
  switch (formatCode) {
    case kFormatYUY2:
      for (uint32_t y = 0; y < height; ++y) {
        uint8_t* p = row(y);
        for (uint32_t x = 0; x + 1 < width; x += 2, p += 4) {
          const uint32_t pair = 0x80008000;  // luma 0, chroma 128
          std::memcpy(p, &pair, 4);
        }
        // A width of 5 leaves one pixel after two pairs; it gets luma 0 and a single chroma byte
        // of 128.
        if (width & 1) {
          const uint16_t last = 0x8000;
          std::memcpy(p, &last, 2);
        }
      }
      return;
    case kFormatUYVY:
      for (uint32_t y = 0; y < height; ++y) {
        uint8_t* p = row(y);
        for (uint32_t x = 0; x < width; ++x, p += 2) {
          const uint16_t pixel = 0x0080;
          std::memcpy(p, &pixel, 2);
        }
      }
      return;
    case kFormatYV12: {
      for (uint32_t y = 0; y < height; ++y) std::memset(row(y), 16, width);
      const int32_t chromaPitch = pitch / 2;
      uint8_t* plane = row(height);
      for (int i = 0; i < 2; ++i) {
        for (uint32_t y = 0; y < height / 2; ++y) {
          std::memset(plane + static_cast<ptrdiff_t>(y) * chromaPitch, 128, width / 2);
        }
        // Height 480 with pitch 640 moves 480 x 320 / 2 = 76800 bytes, the 240 rows of one chroma
        // plane.
        plane += static_cast<ptrdiff_t>(height) * chromaPitch / 2;
      }
      return;
    }
    default:
      // Every RGB layout is black at zero bytes, with or without alpha.
      for (uint32_t y = 0; y < height; ++y)
        std::memset(row(y), 0, width * BytesPerPixelOf(formatCode));
      return;
  }
}

}  // namespace vexa
