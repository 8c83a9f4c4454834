/*
 * Defines the 16-bit family with alpha in its top four bits.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily Family4444 =
    RgbFamily<Packed16<Alpha16::kFour>, Packed16<Alpha16::kNone>>(kEdgeSlots<Pixel4444>);

}  // namespace vexa
