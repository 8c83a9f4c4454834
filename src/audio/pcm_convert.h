// The decoder's output conversion: transform values to 16-bit samples.
#pragma once

#include <cstdint>

namespace vexa {

// out[i x stride] = x[i] x scale (in double precision), rounded to nearest with ties to even
// and clamped to -32768 .. 32767, for i < n.
void ConvertToPcm(const float* x, uint32_t n, double scale, int16_t* out, uint32_t stride);
// The same in plain code, without the packed (SSE2) path; gives identical results.
void ConvertToPcmReference(const float* x, uint32_t n, double scale, int16_t* out, uint32_t stride);

}  // namespace vexa
