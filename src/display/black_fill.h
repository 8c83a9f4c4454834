// Black for each destination format, as a cleared buffer and a new surface hold it.
#pragma once

#include <cstdint>

namespace vexa {

// Fills width x height pixels of format code at destination (YV12: the luma rows, then the two
// chroma planes of half the pitch below them).
void FillBlack(uint8_t* destination, int32_t pitch, uint32_t width, uint32_t height,
               int32_t formatCode);

}  // namespace vexa
