// Writes transform coefficients and residues through the significance list, as the decoder
// reads them.
#pragma once

#include <cstdint>

#include "encoder/bit_writer.h"

namespace vexa {

// The 63 AC values of block (natural order; block[0] is not written). False for -32768.
bool WriteCoefficients(BitWriter& out, const int16_t* block);
// The bits WriteCoefficients writes for block.
uint32_t CoefficientBits(const int16_t* block);
// At most CoefficientBits, from the nonzero values (nonzero as NonzeroAc gives it): the pass
// count, each value's own bits and the bit that finds it, and the bits that the first entries
// of the list take in the passes before they hold a value.
uint32_t LeastCoefficientBits(const int16_t* block, uint64_t nonzero);

// The nonzero AC values of block (natural order) as bits 1..63 of mask; false when one is
// -32768. Plain, and vector where the processor has SSE2.
bool NonzeroAcReference(const int16_t* block, uint64_t* mask);
bool NonzeroAc(const int16_t* block, uint64_t* mask);

// What a motion block with residue reads at the block: the 7-bit limit, then the residue
// (natural order, -127..127). False when it needs more than 128 events or holds -128.
bool WriteResidueBlock(BitWriter& out, const int8_t* residue);
// The bits WriteResidueBlock writes for residue; false where it writes none.
bool ResidueBits(const int8_t* residue, uint32_t* bits);

}  // namespace vexa
