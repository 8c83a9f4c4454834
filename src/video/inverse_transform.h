// The integer inverse DCT with its pre-scaled quantiser tables.
#pragma once

#include <cstdint>

namespace vexa {

// 64 multipliers in natural order: dequantisation and the transform's scale factors together.
struct QuantTable {
  int32_t entry[64];
};

// Tables 0..15 of each set.
const QuantTable& IntraQuantTable(uint32_t q);
const QuantTable& InterQuantTable(uint32_t q);

// 64 results (row * 8 + column) of the transform of block with table; samples are their low
// 8 bits (intra) or the low 8 bits of prediction + result (inter).
void InverseTransform(const int16_t* block, const QuantTable& table, int32_t* results);

}  // namespace vexa
