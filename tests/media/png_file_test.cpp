#include "media/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <vector>

namespace vexa {
namespace {

// Reads a PNG back with libpng's simplified reader.
std::vector<uint8_t> ReadBack(const std::string& path, uint32_t format, png_image* image) {
  *image = {};
  image->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(image, path.c_str())) return {};
  image->format = format;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(*image));
  png_image_finish_read(image, nullptr, pixels.data(), 0, nullptr);
  return pixels;
}

TEST(PngFile, WritesRowsAtTheirPitch) {
  // 3 x 2 RGB pixels with two bytes of padding per row.
  const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9};
  const std::string path = "/tmp/vexa-png-" + std::to_string(getpid()) + ".png";
  std::string error;
  ASSERT_TRUE(WritePng(path, pixels, 3, 2, 11, PngPixels::kRgb, &error)) << error;
  png_image image;
  const std::vector<uint8_t> back = ReadBack(path, PNG_FORMAT_RGB, &image);
  unlink(path.c_str());
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(back,
            (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // Bottom-up buffers are written with a negative pitch from their top row.
  ASSERT_TRUE(WritePng(path, pixels + 11, 3, 2, -11, PngPixels::kRgb, &error));
  EXPECT_EQ(ReadBack(path, PNG_FORMAT_RGB, &image)[0], 1);
  unlink(path.c_str());
  EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", pixels, 3, 2, 11, PngPixels::kRgb, &error));
}

}  // namespace
}  // namespace vexa
