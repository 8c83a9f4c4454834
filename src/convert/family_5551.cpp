/*
 * Defines the 16-bit family with alpha in its top bit.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily Family5551 =
    RgbFamily<Packed16<Alpha16::kOne>, Packed16<Alpha16::kNone>>(kEdgeSlots<Pixel5551>);

}  // namespace vexa
