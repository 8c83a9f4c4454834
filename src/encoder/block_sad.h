// The sum of absolute differences between an 8x8 block (64 samples, row after row) and the 8x8
// area of a plane, the measure of the motion search.
#pragma once

#include <cstdint>

namespace vexa {

// Plain integer version, the reference of the vector one.
uint32_t BlockSadReference(const uint8_t* block, const uint8_t* plane, uint32_t stride);

// Vector version where the processor has SSE2, else the reference.
uint32_t BlockSad(const uint8_t* block, const uint8_t* plane, uint32_t stride);

}  // namespace vexa
