// Turns an RGB picture into the planes the encoder takes: studio-range BT.601, the chroma of each
// 2x2 square from its mean colour. Shared by the makers of the closing clip and the demo.
#pragma once

#include <cstdint>
#include <vector>

namespace vexa::data {

// rgb: R, G, B per pixel (0 to 255), row after row; width and height even.
inline void RgbToPlanes(const std::vector<float>& rgb, uint32_t width, uint32_t height,
                        std::vector<uint8_t> planes[3]) {
  planes[0].assign(size_t{width} * height, 0);
  planes[1].assign(size_t{width} * height / 4, 0);
  planes[2].assign(size_t{width} * height / 4, 0);
  auto luma = [](const float* c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; };
  for (size_t p = 0; p < size_t{width} * height; ++p) {
    planes[0][p] = static_cast<uint8_t>(16 + luma(&rgb[3 * p]) * 219 / 255 + 0.5f);
  }
  for (uint32_t y = 0; y < height / 2; ++y) {
    for (uint32_t x = 0; x < width / 2; ++x) {
      float mean[3] = {0, 0, 0};
      for (uint32_t j = 0; j < 2; ++j) {
        for (uint32_t i = 0; i < 2; ++i) {
          for (int c = 0; c < 3; ++c) mean[c] += rgb[((2 * y + j) * width + 2 * x + i) * 3 + c] / 4;
        }
      }
      const float l = luma(mean);
      const size_t at = size_t{y} * (width / 2) + x;
      planes[1][at] = static_cast<uint8_t>(128 + (mean[2] - l) / 1.772f * 224 / 255 + 0.5f);
      planes[2][at] = static_cast<uint8_t>(128 + (mean[0] - l) / 1.402f * 224 / 255 + 0.5f);
    }
  }
}

}  // namespace vexa::data
