// Pictures for the video benchmarks: a photograph-like picture (soft shapes over several octaves
// of smooth noise, with a little grain) and the streams made from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "encoder/video_encoder.h"

namespace vexa::bench {

// A 4:2:0 picture of its own.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> planes[3];  // Y, Cb, Cr
  SourcePicture Source() const {
    const uint32_t cw = (width + 1) / 2;
    return SourcePicture{{planes[0].data(), planes[1].data(), planes[2].data()}, {width, cw, cw}};
  }
};

// Smooth noise: random values on a grid of the given cell size, interpolated with a smooth
// step.
class ValueNoise {
 public:
  ValueNoise(uint32_t cells, uint32_t seed) : cells_(cells), values_(cells * cells) {
    std::mt19937 random(seed);
    for (float& v : values_) v = std::uniform_real_distribution<float>(-1, 1)(random);
  }
  float At(float x, float y) const {
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    const auto ix = static_cast<uint32_t>(std::floor(x)), iy = static_cast<uint32_t>(std::floor(y));
    auto v = [&](uint32_t i, uint32_t j) { return values_[(j % cells_) * cells_ + i % cells_]; };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * sx;
    const float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
  }

 private:
  uint32_t cells_;
  std::vector<float> values_;
};

// The photograph, as three full-resolution float channels (Y, Cb, Cr) of size x size.
struct Photograph {
  uint32_t size;
  std::vector<float> channels[3];
};

inline Photograph MakePhotograph(uint32_t size) {
  Photograph photo{size, {}};
  const ValueNoise noise(64, 1), tint(16, 2);
  std::mt19937 random(3);
  std::normal_distribution<float> grain(0, 1.5f);
  for (auto& c : photo.channels) c.resize(size_t{size} * size);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const float u = x * 64.0f / size, v = y * 64.0f / size;
      float luma = 0, amplitude = 60;
      for (float scale = 0.25f; scale <= 16; scale *= 2, amplitude *= 0.55f) {
        luma += amplitude * noise.At(u * scale, v * scale);
      }
      // A few hard-edged objects, as a photograph has.
      const float dx = u - 40, dy = v - 24;
      if (dx * dx + dy * dy < 60) luma += 50;
      if (std::fabs(u - 15) < 4 && v > 30 && v < 58) luma -= 45;
      const size_t at = size_t{y} * size + x;
      photo.channels[0][at] = std::clamp(118 + luma + grain(random), 0.0f, 255.0f);
      photo.channels[1][at] = std::clamp(128 + 25 * tint.At(u * 0.5f, v * 0.5f), 0.0f, 255.0f);
      photo.channels[2][at] = std::clamp(128 + 25 * tint.At(v * 0.5f + 7, u * 0.5f), 0.0f, 255.0f);
    }
  }
  return photo;
}

// A view of the photograph: its area from (left, top) at scale photograph pixels per picture
// pixel, bilinear.
inline Picture View(const Photograph& photo, uint32_t width, uint32_t height, float left, float top,
                    float scale) {
  Picture p{width, height, {}};
  const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  auto sample = [&](const std::vector<float>& c, float x, float y) {
    x = std::clamp(x, 0.0f, photo.size - 1.001f);
    y = std::clamp(y, 0.0f, photo.size - 1.001f);
    const auto ix = static_cast<uint32_t>(x), iy = static_cast<uint32_t>(y);
    const float fx = x - ix, fy = y - iy;
    const float* row = &c[size_t{iy} * photo.size + ix];
    const float top = row[0] + (row[1] - row[0]) * fx;
    const float bottom = row[photo.size] + (row[photo.size + 1] - row[photo.size]) * fx;
    return static_cast<uint8_t>(top + (bottom - top) * fy + 0.5f);
  };
  p.planes[0].resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      p.planes[0][size_t{y} * width + x] =
          sample(photo.channels[0], left + x * scale, top + y * scale);
    }
  }
  for (int c = 1; c < 3; ++c) {
    p.planes[c].resize(size_t{cw} * ch);
    for (uint32_t y = 0; y < ch; ++y) {
      for (uint32_t x = 0; x < cw; ++x) {
        p.planes[c][size_t{y} * cw + x] =
            sample(photo.channels[c], left + (2 * x + 0.5f) * scale, top + (2 * y + 0.5f) * scale);
      }
    }
  }
  return p;
}

enum class Stream { kIntra, kPan, kStill };
inline const char* StreamName(Stream s) {
  return s == Stream::kIntra ? "intra" : s == Stream::kPan ? "pan" : "copy";
}

// Frames of a stream: the pan moves and zooms slowly over the photograph; the intra stream
// shows the same views with every frame a key frame; the still one shows its first view.
inline std::vector<Picture> StreamPictures(Stream stream, uint32_t width, uint32_t height,
                                           uint32_t frames) {
  const Photograph photo = MakePhotograph(std::max(width, height) * 2);
  std::vector<Picture> pictures;
  for (uint32_t f = 0; f < frames; ++f) {
    const uint32_t t = stream == Stream::kStill ? 0 : f;
    const float scale = 1.2f - 0.004f * t;  // a slow zoom in
    pictures.push_back(View(photo, width, height, 40.0f + 3.0f * t, 30.0f + 1.5f * t, scale));
  }
  return pictures;
}

inline VideoEncoderSettings StreamSettings(Stream stream, uint32_t width, uint32_t height) {
  VideoEncoderSettings settings;
  settings.width = width;
  settings.height = height;
  settings.keyInterval = stream == Stream::kIntra ? 1 : kDefaultKeyInterval;
  return settings;
}

}  // namespace vexa::bench
