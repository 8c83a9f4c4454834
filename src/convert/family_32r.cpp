/*
 * Defines the 4-byte family stored red first, without source alpha.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily Family32R =
    RgbFamily<PackedRgb<4, true, false>, PackedRgb<4, true, false>>(kEdgeSlots<Pixel32R, Pixel32>);

}  // namespace vexa
