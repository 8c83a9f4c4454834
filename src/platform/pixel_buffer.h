// Pixels in memory: the layouts a screen, a bitmap or a surface may have, and the copies and
// fills that GDI and DirectDraw make between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace vexa::platform {

inline constexpr uint32_t kFourCcYV12 = 0x32315659;
inline constexpr uint32_t kFourCcYUY2 = 0x32595559;
inline constexpr uint32_t kFourCcUYVY = 0x59565955;

// An RGB layout by its bit count and masks (8 bits: palette indices), or a YUV one by its
// FOURCC.
struct PixelLayout {
  uint32_t bits = 32;
  uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF, alpha = 0;
  uint32_t fourcc = 0;
  friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

PixelLayout RgbLayout(uint32_t bits);  // 8, 24, 32 and 16 as 5:6:5
inline constexpr PixelLayout kLayout555{16, 0x7C00, 0x03E0, 0x001F, 0, 0};
inline constexpr PixelLayout kLayout565{16, 0xF800, 0x07E0, 0x001F, 0, 0};

// A colour as GDI passes it: 0x00BBGGRR.
using ColourRef = uint32_t;

// The pixel value nearest to a colour in an RGB layout, and the colour of a pixel value (the
// low bits of short fields are left 0). Palette displays are taken as gray ramps.
uint32_t EncodeColour(const PixelLayout& layout, ColourRef colour);
ColourRef DecodeColour(const PixelLayout& layout, uint32_t value);

class PixelBuffer {
 public:
  PixelBuffer() = default;
  // False (and an empty buffer) for a size beyond 16384 in either direction or a layout
  // without a whole number of bytes per pixel; YV12 needs even sizes' room for its planes.
  bool Reset(int32_t width, int32_t height, const PixelLayout& layout, int32_t pitch_alignment = 4);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t pitch() const { return pitch_; }
  const PixelLayout& layout() const { return layout_; }
  // Bytes per pixel of an RGB or packed YUV layout; 1 for YV12's luma plane.
  int32_t bytes_per_pixel() const { return bytes_per_pixel_; }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(storage_.data()); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(storage_.data()); }
  uint8_t* Row(int32_t y) { return data() + static_cast<size_t>(y) * pitch_; }
  const uint8_t* Row(int32_t y) const { return data() + static_cast<size_t>(y) * pitch_; }
  Rect Bounds() const { return Rect{0, 0, width_, height_}; }

  uint32_t Read(int32_t x, int32_t y) const;
  void Write(int32_t x, int32_t y, uint32_t value);
  // Writes a pixel value over an area clipped to the buffer.
  void Fill(const Rect& area, uint32_t value);
  // Whether every pixel of the area (clipped to the buffer) has that value.
  bool Holds(const Rect& area, uint32_t value) const;

 private:
  int32_t width_ = 0, height_ = 0, pitch_ = 0, bytes_per_pixel_ = 0;
  PixelLayout layout_;
  std::vector<uint64_t> storage_;
};

// Copies source area to destination area with nearest sampling: each destination pixel takes
// the source pixel its centre maps to, so rows and columns repeat or drop and nothing blends.
// Only the part inside clip (destination coordinates) and inside both buffers is written. Both
// buffers must share their bytes per pixel; RGB layouts with other masks are converted.
// Returns the destination area written.
Rect StretchCopy(PixelBuffer& destination, const Rect& to, const PixelBuffer& source,
                 const Rect& from, const Rect& clip);

// The same with bilinear filtering: each destination pixel blends the four source pixels
// around the point its centre maps to, taking only pixels of the source area (its edges
// repeat). Equal RGB layouts of 24 or 32 bits, 5:6:5 or 5:5:5; others are copied as
// StretchCopy does.
Rect SmoothStretchCopy(PixelBuffer& destination, const Rect& to, const PixelBuffer& source,
                       const Rect& from, const Rect& clip);

}  // namespace vexa::platform
