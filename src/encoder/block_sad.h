// The sum of absolute differences between an 8x8 block (64 samples, row after row) and the 8x8
// area of a plane, the measure of the motion search.
#pragma once

#include <cstdint>

namespace vexa {

// The form that CpuFlags() allows of those below.
uint32_t BlockSad(const uint8_t* block, const uint8_t* plane, uint32_t stride);
using BlockSadForm = decltype(&BlockSad);
BlockSadForm ChooseBlockSad(uint32_t flags);

// Plain integer version, the reference of the vector one.
uint32_t BlockSadReference(const uint8_t* block, const uint8_t* plane, uint32_t stride);
#if defined(__SSE2__)
uint32_t BlockSadSse2(const uint8_t* block, const uint8_t* plane, uint32_t stride);
#endif

}  // namespace vexa
