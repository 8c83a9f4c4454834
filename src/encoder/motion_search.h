// The video encoder's motion search: the offset into the reference plane at which an 8x8 block
// costs least, by the sum of absolute differences and the offset's bits.
#pragma once

#include <cstdint>

#include "video/plane_decoder.h"

namespace vexa {

struct Motion {
  int8_t dx, dy;
};

// The best motion for the block (64 samples, row after row) at (x, y) of a plane of geometry g,
// within 15 samples each way and the reference's decoded area: no motion, then the candidates
// (those outside are passed over), then steps of 4, 2 and 1 around the best so far.
// motionLambda weighs the offset's bits against the difference.
Motion SearchMotion(const uint8_t* block, const uint8_t* ref, const PlaneGeometry& g, uint32_t x,
                    uint32_t y, double motionLambda, const Motion (&candidates)[3]);

}  // namespace vexa
