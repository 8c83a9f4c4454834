// The one fixed-width font of our GDI, so text looks the same on every backend.
#pragma once

#include <cstdint>

namespace vexa::platform {

inline constexpr int32_t kGlyphWidth = 7;
inline constexpr int32_t kGlyphHeight = 13;

// The rows of a character's cell, top first; bit 6 is the leftmost pixel.
const uint8_t* GlyphRows(char c);

}  // namespace vexa::platform
