/*
 * Defines the family of 3-byte pixels stored blue first.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily Family24 =
    RgbFamily<PackedRgb<3, false, false>, PackedRgb<3, false, false>>(kEdgeSlots<Pixel24>);

}  // namespace vexa
