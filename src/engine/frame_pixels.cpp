#include "engine/frame_pixels.h"

#include "convert/copy_flags.h"
#include "convert/pixel_format.h"
#include "engine/copy_frame.h"

namespace vexa {

bool PixelBufferLayoutFor(const Movie& movie, uint32_t code, PixelBufferLayout* layout) {
  if (code == kFormatNone || code > kFormatYV12) return false;
  if (code == kFormatYV12) {
    const uint32_t pitch = (movie.width + 1) & ~1u, rows = (movie.height + 1) & ~1u;
    *layout = {pitch, rows, size_t{pitch} * rows + 2 * (size_t{rows} * (pitch / 2) / 2)};
    return true;
  }
  const bool pairs = code == kFormatYUY2 || code == kFormatUYVY;
  const uint32_t columns = pairs ? (movie.width + 1) & ~1u : movie.width;
  const uint32_t pitch = BytesPerPixelOf(code) * columns;
  *layout = {pitch, movie.height, size_t{pitch} * movie.height};
  return true;
}

void ConvertFrameToPixels(Movie& movie, uint8_t* buffer, const PixelBufferLayout& layout,
                          uint32_t copyFlags) {
  CopyFrameToBuffer(&movie, buffer, static_cast<int32_t>(layout.pitch), layout.rows, 0, 0,
                    copyFlags | kCopyNeverSkip);
}

}  // namespace vexa
