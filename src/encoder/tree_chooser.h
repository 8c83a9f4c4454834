// Chooses the value tree (code and symbol order) that codes given symbol counts in the fewest
// bits, its header included.
#pragma once

#include <cstdint>

#include "video/value_tree.h"

namespace vexa {

// Bits of the header WriteValueTree writes for tree.
uint32_t TreeHeaderBits(const ValueTree& tree);

ValueTree ChooseTree(const uint32_t counts[16]);

}  // namespace vexa
