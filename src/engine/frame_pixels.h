// Converting decoded frames into a plain top-down pixel buffer of the movie's output size, as the
// decode command writes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/movie.h"

namespace vexa {

struct PixelBufferLayout {
  uint32_t pitch;  // bytes from one row to the next
  uint32_t rows;
  size_t bytes;  // the whole buffer, YV12 chroma planes included
};

// Codes 1..14: bytes per pixel x output width (13 and 14: the width rounded up to even, since
// they write whole pixel pairs), output height rows. Code 15: the Y plane at the even-rounded
// width and height, followed by the two chroma planes. False for code 0 and above 15.
bool PixelBufferLayoutFor(const Movie& movie, uint32_t code, PixelBufferLayout* layout);

// Converts the current picture into buffer (laid out for the copy flags' format code): only the
// changed blocks unless the flags ask for the whole frame; never skipped for lateness. The buffer
// keeps what earlier frames left in unchanged blocks.
void ConvertFrameToPixels(Movie& movie, uint8_t* buffer, const PixelBufferLayout& layout,
                          uint32_t copyFlags);

// Converts the whole current picture at the video's own size (decodedWidth x decodedHeight,
// whatever display option doubles or interlaces the copies) into buffer, pitch bytes a row, in
// an RGB format code (1..12); the movie's grayscale and chroma exchange hold, and the alpha
// families take the alpha plane when it is decoded. The movie's playback state is untouched.
void ConvertPictureAtOwnSize(const Movie& movie, uint8_t* buffer, uint32_t pitch, uint32_t code);

}  // namespace vexa
