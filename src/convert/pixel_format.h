// The destination pixel formats of a copy (PixelFormatCode 0..15) and their families.
#pragma once

#include <cstdint>

#include "convert/pixel_family.h"

namespace vexa {

inline constexpr uint32_t kFormatNone = 0;
inline constexpr uint32_t kFormatYUY2 = 13;
inline constexpr uint32_t kFormatUYVY = 14;
inline constexpr uint32_t kFormatYV12 = 15;

// Bytes per destination pixel: 0 for code 0, 1 for the Y plane of YV12.
uint32_t BytesPerPixelOf(uint32_t code);

// The family converting into code, with or without an alpha plane; null for 0 and YV12.
PixelFamily* FamilyFor(uint32_t code, bool withAlpha);
// Whether the family writes the alpha plane's samples (32A, 32RA, 4444, 5551).
bool TakesAlpha(const PixelFamily* family);

}  // namespace vexa
