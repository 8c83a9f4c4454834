// The flags word of one copy to a buffer; the bits share their positions with the movie flags.
#pragma once

#include <cstdint>

namespace vexa {

inline constexpr uint32_t kCopyFormatMask = 0xF;  // PixelFormatCode
inline constexpr uint32_t kCopySwapChroma = 0x10000;
inline constexpr uint32_t kCopyGray = 0x20000;
inline constexpr uint32_t kCopyNoPacked = 0x40000;
inline constexpr uint32_t kCopyNeverSkip = 0x80000;
inline constexpr uint32_t kCopyModeMask = 0x70000000;
inline constexpr uint32_t kCopyModeShift = 28;
inline constexpr uint32_t kCopyWholeFrame = 0x80000000;
// The movie flags every copy takes over: display option, grayscale, chroma exchange.
inline constexpr uint32_t kCopyFromMovie = 0x70030000;

constexpr uint32_t DisplayModeOf(uint32_t flags) {
  return (flags & kCopyModeMask) >> kCopyModeShift;
}

// Destination pixels per source pixel across, and lines per source row down.
constexpr uint32_t WidthScaleOf(uint32_t mode) {
  return mode >= 3 && mode <= 5 ? 2 : 1;
}
constexpr uint32_t HeightScaleOf(uint32_t mode) {
  return mode == 1 || mode == 2 || mode == 4 || mode == 5 ? 2 : 1;
}

}  // namespace vexa
