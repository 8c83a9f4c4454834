/*
 * Defines the 4-byte family stored blue first, without source alpha.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily Family32 =
    RgbFamily<PackedRgb<4, false, false>, PackedRgb<4, false, false>>(kEdgeSlots<Pixel32>);

}  // namespace vexa
