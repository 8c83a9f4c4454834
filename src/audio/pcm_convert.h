// The decoder's output conversion: transform values to 16-bit samples.
#pragma once

#include <cstdint>

namespace vexa {

// out[i x stride] = x[i] x scale (in double precision), rounded to nearest with ties to even
// and clamped to -32768 .. 32767, for i < n. Runs the form that CpuFlags() allows.
void ConvertToPcm(const float* x, uint32_t n, double scale, int16_t* out, uint32_t stride);
using PcmConverter = decltype(&ConvertToPcm);
PcmConverter ChoosePcmConverter(uint32_t flags);
// The same in plain code and with SSE2; they give identical results.
void ConvertToPcmReference(const float* x, uint32_t n, double scale, int16_t* out, uint32_t stride);
#if defined(__SSE2__)
void ConvertToPcmSse2(const float* x, uint32_t n, double scale, int16_t* out, uint32_t stride);
#endif

}  // namespace vexa
