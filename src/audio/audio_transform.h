// The inverse transforms of the audio decoder: in place on n float values, unscaled.
#pragma once

#include <cstdint>

#include "audio/complex_fft.h"

namespace vexa {

// Sizes of the per-decoder areas for a transform of length n: work entries and table floats.
uint32_t TransformWorkEntries(uint32_t n);
uint32_t TransformTableFloats(uint32_t n, bool dct);

// work[0] is the length of the twiddle part of tables (0 until built), work[1] that of the
// post-processing part; both transforms build what they lack on first use and keep it.
//
// a[0] = R0, a[1] = R(n/2), a[2k] = Rk and a[2k+1] = Ik for 0 < k < n/2 become
// x[t] = (R0 + R(n/2) (-1)^t) / 2 + sum over k of Rk cos(2 pi k t / n) + Ik sin(2 pi k t / n).
void InverseRealDft(uint32_t n, float* a, int32_t* work, float* tables,
                    FftKernels kernels = FastestFftKernels());
// a[k] = Ck becomes x[t] = sum over k of Ck cos(pi k (t + 1/2) / n), C0 at full weight.
void InverseDct(uint32_t n, float* a, int32_t* work, float* tables,
                FftKernels kernels = FastestFftKernels());

}  // namespace vexa
