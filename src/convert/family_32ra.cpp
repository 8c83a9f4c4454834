#include "convert/family_record.h"

namespace vexa {

namespace {

// Gray edges are those of 32A; the pixel-doubling colour row-pair routine is that of 32R, so
// those lead-in and tail pixels carry alpha 0.
constexpr PixelFamily Make32RA() {
  PixelFamily family = RgbFamily<PackedRgb<4, true, true>, PackedRgb<4, true, false>>(
      kEdgeSlots<Pixel32RA, Pixel32A>);
  family.edges[EdgeSlotIndex(kClassW, false)].rowPair = EdgeRowPair<Pixel32R, true, false, false>;
  return family;
}

}  // namespace

PixelFamily Family32RA = Make32RA();

}  // namespace vexa
