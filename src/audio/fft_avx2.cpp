// The complex FFT's wide stages for processors with AVX2, chosen at run time.
#include <immintrin.h>

#include <cstdint>

#include "audio/complex_fft.h"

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
  // The values of fft::LookUpTwiddle: lane pair l holds the table entry (cos, sin) of index
  // power x (j + l) x stride reduced to the first quarter of the circle, swapped in the second
  // quarter, then spread into cosines and sines and given the signs the quarter demands.
  template <bool kForward>
  static void LoadTwiddles(const float* w, uint32_t quarter, uint32_t j, uint32_t stride,
                           Vector* cosines, Vector* sines) {
    const __m256i lanes = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(j)),
                                           _mm256_set_epi32(3, 3, 2, 2, 1, 1, 0, 0));
    const __m256i sign = _mm256_set1_epi32(INT32_MIN);
    const __m256i lastOfFirst = _mm256_set1_epi32(static_cast<int32_t>(quarter) - 1);
    const __m256i lastOfSecond = _mm256_set1_epi32(2 * static_cast<int32_t>(quarter) - 1);
    // Sine lanes as (-s, s); backward also takes the conjugate.
    const __m256i pairSigns =
        kForward ? _mm256_set_epi32(0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN)
                 : _mm256_set_epi32(INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0);
    for (uint32_t power = 0; power < 3; ++power) {
      const uint32_t step = (power + 1) * stride;
      const float* at[4];
      for (uint32_t lane = 0; lane < 4; ++lane) {
        uint32_t index = (j + lane) * step;
        index -= index >= quarter ? quarter : 0;
        index -= index >= quarter ? quarter : 0;
        at[lane] = w + 2 * index;
      }
      const __m128 low =
          _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at[0])),
                       reinterpret_cast<const __m64*>(at[1]));
      const __m128 high =
          _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at[2])),
                       reinterpret_cast<const __m64*>(at[3]));
      const __m256 pairs = _mm256_set_m128(high, low);
      const __m256i index =
          _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(step)));
      const __m256i second = _mm256_cmpgt_epi32(index, lastOfFirst);
      const __m256i third = _mm256_cmpgt_epi32(index, lastOfSecond);
      const __m256 swap = _mm256_castsi256_ps(_mm256_andnot_si256(third, second));
      const __m256 chosen =
          _mm256_blendv_ps(pairs, _mm256_permute_ps(pairs, _MM_SHUFFLE(2, 3, 0, 1)), swap);
      cosines[power] = _mm256_xor_ps(_mm256_moveldup_ps(chosen),
                                     _mm256_castsi256_ps(_mm256_and_si256(second, sign)));
      const __m256i sineSigns = _mm256_xor_si256(_mm256_and_si256(third, sign), pairSigns);
      sines[power] = _mm256_xor_ps(_mm256_movehdup_ps(chosen), _mm256_castsi256_ps(sineSigns));
    }
  }
};

// The stage on blocks of 8 values and the sums and differences of the pairs it leaves, in
// one pass: a block is two vectors (x0 | x1) and (x2 | x3) of two complex values a half.
template <bool kForward>
void LastStages8(float* x, uint32_t n, const float* w, uint32_t tableLength) {
  float c[3][2], s[3][2];
  for (uint32_t j = 0; j < 2; ++j) {
    for (uint32_t power = 0; power < 3; ++power) {
      fft::LookUpTwiddle<Avx2Lanes, kForward>(w, tableLength / 4, (power + 1) * j * tableLength / 8,
                                              &c[power][j], &s[power][j]);
    }
  }
  // (out0 | p) is rotated in its upper half only, (t | r) in both.
  const __m256 upperCos = _mm256_set_ps(c[0][1], c[0][1], c[0][0], c[0][0], 1, 1, 1, 1);
  const __m256 upperSin = _mm256_set_ps(s[0][1], -s[0][1], s[0][0], -s[0][0], 0, 0, 0, 0);
  const __m256 bothCos =
      _mm256_set_ps(c[2][1], c[2][1], c[2][0], c[2][0], c[1][1], c[1][1], c[1][0], c[1][0]);
  const __m256 bothSin =
      _mm256_set_ps(s[2][1], -s[2][1], s[2][0], -s[2][0], s[1][1], -s[1][1], s[1][0], -s[1][0]);
  // v becomes i v = (-v.im, v.re) forward and -i v backward, in the upper half.
  const __m256i turn = _mm256_set_epi32(2, 3, 0, 1, 3, 2, 1, 0);
  const __m256 turnSigns =
      _mm256_castsi256_ps(kForward ? _mm256_set_epi32(0, INT32_MIN, 0, INT32_MIN, 0, 0, 0, 0)
                                   : _mm256_set_epi32(INT32_MIN, 0, INT32_MIN, 0, 0, 0, 0, 0));
  const __m256 pairSigns =
      _mm256_castsi256_ps(_mm256_set_epi32(INT32_MIN, INT32_MIN, 0, 0, INT32_MIN, INT32_MIN, 0, 0));
  auto sumAndDifference = [pairSigns](__m256 z) {
    return _mm256_add_ps(_mm256_permute_ps(z, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_xor_ps(_mm256_permute_ps(z, _MM_SHUFFLE(3, 2, 3, 2)), pairSigns));
  };
  for (uint32_t block = 0; block < n; block += 8) {
    float* at = x + 2 * block;
    const __m256 first = _mm256_loadu_ps(at), second = _mm256_loadu_ps(at + 8);
    const __m256 sums = _mm256_add_ps(first, second), differences = _mm256_sub_ps(first, second);
    const __m256 low = _mm256_permute2f128_ps(sums, differences, 0x20);   // (s0 | u)
    const __m256 high = _mm256_permute2f128_ps(sums, differences, 0x31);  // (s1 | v)
    const __m256 turned = _mm256_xor_ps(_mm256_permutevar_ps(high, turn), turnSigns);
    const __m256 plus = _mm256_add_ps(low, turned), minus = _mm256_sub_ps(low, turned);
    const __m256 rotated = fft::Rotate<Avx2Lanes>(plus, upperCos, upperSin);
    const __m256 outer = _mm256_blend_ps(rotated, plus, 0x0F);
    const __m256 inner = fft::Rotate<Avx2Lanes>(minus, bothCos, bothSin);
    _mm256_storeu_ps(at, sumAndDifference(_mm256_permute2f128_ps(outer, inner, 0x20)));
    _mm256_storeu_ps(at + 8, sumAndDifference(_mm256_permute2f128_ps(outer, inner, 0x31)));
  }
}

template <bool kForward>
uint32_t Stages(float* x, uint32_t n, const float* w, uint32_t tableLength) {
  uint32_t m = n;
  for (; m >= 16; m /= 4) fft::Radix4Stage<Avx2Lanes, kForward>(x, n, m, w, tableLength);
  if (m != 8) return m;
  LastStages8<kForward>(x, n, w, tableLength);
  return 1;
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
