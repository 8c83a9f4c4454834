// In-place complex FFT on interleaved complex float values (re, im, re, im, ...).
#pragma once

#include <cstdint>

namespace vexa {

// Forward uses the kernel e^(+2 pi i jk / n), backward e^(-2 pi i jk / n). Neither scales.
enum class FftDirection { kForward, kBackward };

// The butterflies that carry out a transform, each kind a table of its own stages; every kind
// gives identical results, and each kind needs the processor features of those before it.
enum class FftKernels { kPlain, kSse2, kAvx2 };

// The fastest kind that flags (CpuFlag bits) allow; FastestFftKernels for CpuFlags().
FftKernels ChooseFftKernels(uint32_t flags);
FftKernels FastestFftKernels();
// Whether the processor runs the kind, whatever the mask.
bool FftKernelsAvailable(FftKernels kernels);

// Fills the twiddles for transforms of up to tableLength complex values (a power of two, at
// least 4): cos and sin of 2 pi k / tableLength for k < tableLength / 4, as tableLength / 2
// floats (cos, sin, cos, sin, ...).
void BuildFftTwiddles(uint32_t tableLength, float* twiddles);

// Transforms n complex values in place, natural order in and out. n is a power of two, at most
// 4096 and no larger than the tableLength the twiddles were built for. kernels must be available.
void ComplexFft(float* values, uint32_t n, const float* twiddles, uint32_t tableLength,
                FftDirection direction, FftKernels kernels = FastestFftKernels());

}  // namespace vexa
