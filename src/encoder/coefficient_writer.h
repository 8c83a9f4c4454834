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

// What a motion block with residue reads at the block: the 7-bit limit, then the residue
// (natural order, -127..127). False when it needs more than 128 events or holds -128.
bool WriteResidueBlock(BitWriter& out, const int8_t* residue);

}  // namespace vexa
