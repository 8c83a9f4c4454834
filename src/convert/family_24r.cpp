/*
 * Defines the 3-byte family stored red first, with Pixel24's gray edges.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily Family24R =
    RgbFamily<PackedRgb<3, true, false>, PackedRgb<3, true, false>>(kEdgeSlots<Pixel24R, Pixel24>);

}  // namespace vexa
