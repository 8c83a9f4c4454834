/*
 * Gives two pictures in a comparable form, rows of 8-bit samples without gaps: one read from a PNG
 * file through libpng's simplified API, the other decoded by the engine from a movie image in
 * memory.
 */
#include "support/png_pictures.h"

#include <png.h>

#include "engine/frame_cycle.h"
#include "engine/frame_pixels.h"
#include "engine/movie_open.h"

namespace vexa::testing {

PngPicture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  PngPicture picture;
  // A file of another format, such as grey or 16-bit, skips this block and comes back with
  // channels 0, like one that cannot be opened.
  if (image.format == PNG_FORMAT_RGB || image.format == PNG_FORMAT_RGBA) {
    picture.channels = image.format == PNG_FORMAT_RGB ? 3 : 4;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) return {};
  }
  png_image_free(&image);
  return picture;
}

std::vector<uint8_t> DecodedFrameRows(const std::vector<uint8_t>& image, uint32_t frame,
                                      bool alpha) {
  // Display option 7 is none: the picture keeps the video's own size.
  const uint32_t flags =
      MOVIE_SOURCE_MEMORY | (alpha ? MOVIE_ALPHA : 0) | 7u << MOVIE_DISPLAY_OPTION_SHIFT;
  Movie* movie = OpenMovie(image.data(), flags);
  if (movie == nullptr) return {};
  PixelBufferLayout layout;
  PixelBufferLayoutFor(*movie, 6, &layout);  // R, G, B, A
  std::vector<uint8_t> buffer(layout.bytes, 0);
  // Decoding starts at frame 1 because a later frame can build on earlier ones. Each pass
  // overwrites the buffer, so the last frame decoded remains; a number past the end gives the
  // video's last frame.
  for (uint32_t n = 1; n <= frame && n <= movie->frameCount; ++n) {
    DecodeFrame(movie);
    ConvertFrameToPixels(*movie, buffer.data(), layout, 6);
    if (n < frame) AdvanceFrame(movie);
  }
  CloseMovie(movie);
  std::vector<uint8_t> rows;
  // The engine delivers four bytes a pixel; without alpha the fourth is dropped, so two pixels
  // shrink from 8 bytes to 6.
  for (size_t i = 0; i < buffer.size(); i += 4) {
    rows.insert(rows.end(), buffer.begin() + static_cast<ptrdiff_t>(i),
                buffer.begin() + static_cast<ptrdiff_t>(i + (alpha ? 4 : 3)));
  }
  return rows;
}

}  // namespace vexa::testing
