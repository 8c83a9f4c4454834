/*
 * Defines the 4-byte family with alpha, dropped in double-width colour groups.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily Family32A =
    RgbFamily<PackedRgb<4, false, true>, PackedRgb<4, false, false>>(kEdgeSlots<Pixel32A>);

}  // namespace vexa
