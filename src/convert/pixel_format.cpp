/*
 * Maps a format code to its pixel size and to the shared family record that converts into it, and
 * tells from that record's address whether alpha samples get written.
 */
#include "convert/pixel_format.h"

namespace vexa {

uint32_t BytesPerPixelOf(uint32_t code) {
  static constexpr uint32_t kBytes[16] = {0, 3, 3, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  // Codes from 16 up give 0 rather than index past the table.
  return code < 16 ? kBytes[code] : 0;
}

PixelFamily* FamilyFor(uint32_t code, bool withAlpha) {
  switch (code) {
    case 1:
      return &Family24;
    case 2:
      return &Family24R;
    case 3:
      return &Family32;
    case 4:
      return &Family32R;
    case 5:
      return withAlpha ? &Family32A : &Family32;
    case 6:
      return withAlpha ? &Family32RA : &Family32R;
    case 7:
      return withAlpha ? &Family4444 : &Family16;
    case 8:
      return withAlpha ? &Family5551 : &Family16;
    // These codes ignore withAlpha.
    case 9:
    case 10:
    case 11:
    case 12:
      return &Family16;
    case kFormatYUY2:
      return &FamilyYUY2;
    case kFormatUYVY:
      return &FamilyUYVY;
    default:
      return nullptr;
  }
}

bool TakesAlpha(const PixelFamily* family) {
  // Identity, not contents, decides: null or a copied record gives false.
  return family == &Family32A || family == &Family32RA || family == &Family4444 ||
         family == &Family5551;
}

}  // namespace vexa
