// The flags word given when a display buffer is created.
#pragma once

#include <cstdint>

namespace vexa {

inline constexpr uint32_t BUFFER_BLIT_STYLE = 0x0000001F;
inline constexpr uint32_t BUFFER_MODE_CHANGE = 0x00800000;

// How the requested output size relates to the picture, per axis.
inline constexpr uint32_t BUFFER_HEIGHT_SHRINK_RATIO = 0x01000000;
inline constexpr uint32_t BUFFER_HEIGHT_SHRINK_INTEGER = 0x02000000;
inline constexpr uint32_t BUFFER_HEIGHT_ENLARGE_RATIO = 0x04000000;
inline constexpr uint32_t BUFFER_HEIGHT_ENLARGE_INTEGER = 0x08000000;
inline constexpr uint32_t BUFFER_WIDTH_SHRINK_RATIO = 0x10000000;
inline constexpr uint32_t BUFFER_WIDTH_SHRINK_INTEGER = 0x20000000;
inline constexpr uint32_t BUFFER_WIDTH_ENLARGE_RATIO = 0x40000000;
inline constexpr uint32_t BUFFER_WIDTH_ENLARGE_INTEGER = 0x80000000;

}  // namespace vexa
