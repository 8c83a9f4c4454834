/*
 * Sizes plain pixel buffers and fills them by two routes: ConvertFrameToPixels goes through the
 * ordinary copy and so changes playback state, while ConvertPictureAtOwnSize calls the converter
 * directly and leaves that state alone.
 */
#include "engine/frame_pixels.h"

#include "convert/colour_tables.h"
#include "convert/convert_driver.h"
#include "convert/copy_flags.h"
#include "convert/pixel_format.h"
#include "engine/copy_frame.h"

namespace vexa {

bool PixelBufferLayoutFor(const Movie& movie, uint32_t code, PixelBufferLayout* layout) {
  if (code == kFormatNone || code > kFormatYV12) return false;
  if (code == kFormatYV12) {
    // For 5 x 3 the pitch is 6 and there are 4 rows: 24 luma bytes plus two chroma planes of 6
    // make 36.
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
  // With kCopyNeverSkip a late copy is still made, though it may be counted as late.
  CopyFrameToBuffer(&movie, buffer, static_cast<int32_t>(layout.pitch), layout.rows, 0, 0,
                    copyFlags | kCopyNeverSkip);
}

void ConvertPictureAtOwnSize(const Movie& movie, uint8_t* buffer, uint32_t pitch, uint32_t code) {
  const uint8_t* alpha = movie.alphaBuffers[movie.currentPicture];
  PixelFamily& family = *FamilyFor(code, alpha != nullptr);
  // The display option bits are left out on purpose, so the picture is neither doubled nor
  // interlaced.
  const uint32_t flags = code | kCopyWholeFrame | (movie.flags & (kCopyGray | kCopySwapChroma));
  BuildColourTables(static_cast<int32_t>(code));
  const FramePlanes planes = {movie.pictureBuffers[movie.currentPicture], movie.lumaWidth,
                              movie.lumaHeight, TakesAlpha(&family) ? alpha : nullptr};
  ConvertWholeFrame(family, {buffer, static_cast<ptrdiff_t>(pitch), 0, 0}, planes,
                    {0, 0, movie.decodedWidth, movie.decodedHeight}, flags);
}

}  // namespace vexa
