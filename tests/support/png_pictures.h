// PNG files read back for comparison with the frames the engine decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::testing {

struct PngPicture {
  uint32_t width = 0, height = 0;
  uint32_t channels = 0;        // 3 for RGB, 4 for RGBA; 0 when the file could not be read
  std::vector<uint8_t> pixels;  // rows one after another
};

// Reads an 8-bit RGB or RGBA file with the samples it stores.
PngPicture ReadPng(const std::string& path);

// Frame n (from 1) of a video image as the engine converts it for the tool's PNG files, at the
// video's own size: R, G, B bytes, and A from the alpha plane when alpha is asked for.
std::vector<uint8_t> DecodedFrameRows(const std::vector<uint8_t>& image, uint32_t frame,
                                      bool alpha);

}  // namespace vexa::testing
