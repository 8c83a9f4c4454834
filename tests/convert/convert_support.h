// Converting a test picture into a buffer of its output size.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/copy_frame.h"
#include "engine/frame_pixels.h"
#include "picture.h"

namespace vexa::test {

struct Converted {
  std::vector<uint8_t> bytes;
  uint32_t pitch = 0, rows = 0;

  uint32_t Pixel(uint32_t bytesPerPixel, uint32_t column, uint32_t row) const {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + size_t{row} * pitch + size_t{column} * bytesPerPixel,
                bytesPerPixel);
    return value;
  }
};

// flags carry the format code and display mode; the buffer starts zeroed (or with fill).
inline Converted Convert(Picture& picture, uint32_t flags, uint8_t fill = 0) {
  Movie& movie = picture.MovieFor(DisplayModeOf(flags));
  Converted out;
  PixelBufferLayout layout;
  if (!PixelBufferLayoutFor(movie, flags & kCopyFormatMask, &layout)) return out;
  out.bytes.assign(layout.bytes, fill);
  out.pitch = layout.pitch;
  out.rows = layout.rows;
  CopyFrameToBuffer(&movie, out.bytes.data(), static_cast<int32_t>(layout.pitch), layout.rows, 0, 0,
                    flags);
  return out;
}

}  // namespace vexa::test
