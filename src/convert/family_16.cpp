/*
 * Defines the family of 16-bit pixels that carry no alpha.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily Family16 =
    RgbFamily<Packed16<Alpha16::kNone>, Packed16<Alpha16::kNone>>(kEdgeSlots<Pixel16Plain>);

}  // namespace vexa
