// The complex FFT's wide stages for processors with AVX2, chosen at run time.
#include <immintrin.h>

#include <cstdint>

#include "audio/split_radix_fft.h"

#if defined(__SSE2__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "audio/fft_kernels.h"

namespace vexa {

namespace {

struct Avx2Lanes {
  using Vector = __m256;
  static constexpr uint32_t kWidth = 4;
  static Vector Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, Vector x) { _mm256_storeu_ps(p, x); }
  static Vector Add(Vector a, Vector b) { return _mm256_add_ps(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm256_sub_ps(a, b); }
  static Vector Mul(Vector a, Vector b) { return _mm256_mul_ps(a, b); }
  static Vector SwapPairs(Vector x) { return _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static Vector NegateReal(Vector x) {
    return _mm256_xor_ps(x, _mm256_castsi256_ps(_mm256_set_epi32(0, INT32_MIN, 0, INT32_MIN, 0,
                                                                 INT32_MIN, 0, INT32_MIN)));
  }
};

template <bool kForward>
uint32_t Stages(float* x, uint32_t n, const float* w, uint32_t tableLength) {
  uint32_t m = n;
  for (; m >= 16; m /= 4) fft::Radix4Stage<Avx2Lanes, kForward>(x, n, m, w, tableLength);
  return m;
}

}  // namespace

uint32_t Avx2Radix4Stages(float* x, uint32_t n, const float* twiddles, uint32_t tableLength,
                          FftDirection direction) {
  return direction == FftDirection::kForward ? Stages<true>(x, n, twiddles, tableLength)
                                             : Stages<false>(x, n, twiddles, tableLength);
}

}  // namespace vexa

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
