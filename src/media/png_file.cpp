/*
 * Encodes 8-bit pixels as a PNG with libpng, row by row, into an OutputFile. The file is committed
 * only after the whole image was written, so a failure leaves an existing file at the path as it
 * was.
 */
#include "media/png_file.h"

#include "media/output_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vexa {

namespace {

int ColourType(PngPixels layout) {
  switch (layout) {
    case PngPixels::kGray:
      return PNG_COLOR_TYPE_GRAY;
    case PngPixels::kRgb:
      return PNG_COLOR_TYPE_RGB;
    case PngPixels::kRgba:
      return PNG_COLOR_TYPE_RGBA;
  }
  return PNG_COLOR_TYPE_RGB;
}

// libpng reports its errors by jumping back into this function, so it holds nothing that
// needs unwinding.
bool WriteImage(std::FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height,
                int64_t pitch, PngPixels layout) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  // setjmp returns 0 on the direct call. A libpng error in the block below returns here a second
  // time with another value, which leads to the else branch.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, ColourType(layout), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
      // The signed product allows a negative pitch for images stored bottom up: with -12, rows 0,
      // 1 and 2 start at 0, -12 and -24 from pixels.
      png_write_row(png, const_cast<png_bytep>(pixels + pitch * static_cast<int64_t>(y)));
    }
    png_write_end(png, info);
  } else {
    ok = false;
  }
  // Reached after success and failure alike, also when one of the two structures could not be
  // created.
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return ok;
}

}  // namespace

bool WritePng(const std::string& path, const uint8_t* pixels, uint32_t width, uint32_t height,
              int64_t pitch, PngPixels layout, std::string* error) {
  OutputFile output;
  if (!output.Open(path, error)) {
    *error = "Cannot create " + path + ": " + *error + ".";
    return false;
  }
  std::string reason;
  if (!WriteImage(output.file(), pixels, width, height, pitch, layout) ||
      !output.Commit(&reason)) {
    *error = "Cannot write " + path + ".";
    return false;
  }
  return true;
}

}  // namespace vexa
