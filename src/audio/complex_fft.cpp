#include "audio/complex_fft.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/fft_kernels.h"
#include "base/cpu_flags.h"

namespace vexa {

// Runs the stages on blocks of m >= 8 values with AVX2 (fft_avx2.cpp), with the last one when
// it follows blocks of 8, and returns the block length left to do (1 when none is left).
uint32_t Avx2Radix4Stages(float* x, uint32_t n, const float* twiddles, uint32_t tableLength,
                          FftDirection direction);

namespace {

using fft::LookUpTwiddle;

// The plain butterflies' tag for the templates of fft_kernels.h.
struct Plain {};

// The plain radix-4 butterfly of fft::Radix4Stage at position j of a block of m values.
template <bool kForward>
inline void Radix4Butterfly(float* at, uint32_t quarter, const float* w, uint32_t tableQuarter,
                            uint32_t j, uint32_t stride) {
  float c[3], s[3];
  for (uint32_t power = 0; power < 3; ++power) {
    LookUpTwiddle<Plain, kForward>(w, tableQuarter, (power + 1) * j * stride, &c[power], &s[power]);
  }
  float* x0 = at;
  float* x1 = at + 2 * quarter;
  float* x2 = at + 4 * quarter;
  float* x3 = at + 6 * quarter;
  const float s0r = x0[0] + x2[0], s0i = x0[1] + x2[1];
  const float s1r = x1[0] + x3[0], s1i = x1[1] + x3[1];
  const float ur = x0[0] - x2[0], ui = x0[1] - x2[1];
  const float vr = x1[0] - x3[0], vi = x1[1] - x3[1];
  // u + i v and u - i v, with i taken with the direction's sign.
  const float pr = kForward ? ur - vi : ur + vi, pi = kForward ? ui + vr : ui - vr;
  const float rr = kForward ? ur + vi : ur - vi, ri = kForward ? ui - vr : ui + vr;
  const float tr = s0r - s1r, ti = s0i - s1i;
  x0[0] = s0r + s1r;
  x0[1] = s0i + s1i;
  x1[0] = tr * c[1] - ti * s[1];
  x1[1] = ti * c[1] + tr * s[1];
  x2[0] = pr * c[0] - pi * s[0];
  x2[1] = pi * c[0] + pr * s[0];
  x3[0] = rr * c[2] - ri * s[2];
  x3[1] = ri * c[2] + rr * s[2];
}

template <bool kForward>
void PlainRadix4Stage(float* x, uint32_t n, uint32_t m, const float* w, uint32_t tableLength) {
  const uint32_t quarter = m / 4, stride = tableLength / m;
  for (uint32_t block = 0; block < n; block += m) {
    for (uint32_t j = 0; j < quarter; ++j) {
      Radix4Butterfly<kForward>(x + 2 * (block + j), quarter, w, tableLength / 4, j, stride);
    }
  }
}

// The last stage on blocks of 4 values, whose twiddles are all 1: x0 + x2 + x1 + x3,
// x0 + x2 - x1 - x3, u + i v, u - i v.
template <bool kForward>
void PlainLastRadix4(float* x, uint32_t n) {
  for (uint32_t block = 0; block < n; block += 4) {
    float* at = x + 2 * block;
    const float s0r = at[0] + at[4], s0i = at[1] + at[5];
    const float s1r = at[2] + at[6], s1i = at[3] + at[7];
    const float ur = at[0] - at[4], ui = at[1] - at[5];
    const float vr = at[2] - at[6], vi = at[3] - at[7];
    at[0] = s0r + s1r;
    at[1] = s0i + s1i;
    at[2] = s0r - s1r;
    at[3] = s0i - s1i;
    at[4] = kForward ? ur - vi : ur + vi;
    at[5] = kForward ? ui + vr : ui - vr;
    at[6] = kForward ? ur + vi : ur - vi;
    at[7] = kForward ? ui - vr : ui + vr;
  }
}

// The last stage on blocks of 2 values: their sum and difference.
void PlainLastRadix2(float* x, uint32_t n) {
  for (uint32_t block = 0; block < n; block += 2) {
    float* at = x + 2 * block;
    const float ar = at[0], ai = at[1];
    at[0] = ar + at[2];
    at[1] = ai + at[3];
    at[2] = ar - at[2];
    at[3] = ai - at[3];
  }
}

#if defined(__SSE2__)
struct Sse2Lanes {
  using Vector = __m128;
  static constexpr uint32_t kWidth = 2;
  static Vector Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, Vector x) { _mm_storeu_ps(p, x); }
  static Vector Add(Vector a, Vector b) { return _mm_add_ps(a, b); }
  static Vector Sub(Vector a, Vector b) { return _mm_sub_ps(a, b); }
  static Vector Mul(Vector a, Vector b) { return _mm_mul_ps(a, b); }
  static Vector SwapPairs(Vector x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static Vector NegateReal(Vector x) {
    return _mm_xor_ps(x, _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN)));
  }
  // The twiddles w^j, w^2j, w^3j of butterflies j and j + 1: each cosine twice and each sine
  // as (-s, s), the multipliers of x and of x with its real and imaginary parts swapped.
  template <bool kForward>
  static void LoadTwiddles(const float* w, uint32_t quarter, uint32_t j, uint32_t stride,
                           Vector* cosines, Vector* sines) {
    for (uint32_t power = 0; power < 3; ++power) {
      float c0, s0, c1, s1;
      LookUpTwiddle<Sse2Lanes, kForward>(w, quarter, (power + 1) * j * stride, &c0, &s0);
      LookUpTwiddle<Sse2Lanes, kForward>(w, quarter, (power + 1) * (j + 1) * stride, &c1, &s1);
      cosines[power] = _mm_set_ps(c1, c1, c0, c0);
      sines[power] = _mm_set_ps(s1, -s1, s0, -s0);
    }
  }
};

// A mask of sign bits, lane 0 first.
inline __m128 Signs(int32_t s0, int32_t s1, int32_t s2, int32_t s3) {
  return _mm_castsi128_ps(_mm_set_epi32(s3, s2, s1, s0));
}

// (x0 + x1, x0 - x1) for the two complex values of x: a - b is a + (-b) exactly.
inline __m128 SumAndDifference(__m128 x) {
  return _mm_add_ps(_mm_movelh_ps(x, x),
                    _mm_xor_ps(_mm_movehl_ps(x, x), Signs(0, 0, INT32_MIN, INT32_MIN)));
}

template <bool kForward>
void Sse2LastRadix4(float* x, uint32_t n) {
  // (u + i v, u - i v) from (u, v): u plus (v.im, v.re) with the signs of (-, +, +, -), or
  // the opposite ones backward.
  const __m128 signs =
      kForward ? Signs(INT32_MIN, 0, 0, INT32_MIN) : Signs(0, INT32_MIN, INT32_MIN, 0);
  for (uint32_t block = 0; block < n; block += 4) {
    float* at = x + 2 * block;
    const __m128 low = _mm_loadu_ps(at), high = _mm_loadu_ps(at + 4);
    const __m128 sums = _mm_add_ps(low, high), differences = _mm_sub_ps(low, high);
    const __m128 v = _mm_movehl_ps(differences, differences);
    const __m128 turned = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 0, 1)), signs);
    _mm_storeu_ps(at, SumAndDifference(sums));
    _mm_storeu_ps(at + 4, _mm_add_ps(_mm_movelh_ps(differences, differences), turned));
  }
}

void Sse2LastRadix2(float* x, uint32_t n) {
  for (uint32_t block = 0; block < n; block += 2) {
    _mm_storeu_ps(x + 2 * block, SumAndDifference(_mm_loadu_ps(x + 2 * block)));
  }
}
#endif

// Puts the complex value x[i] (moved whole, as 8 bytes) at the bit reversal of i over log2(n) bits.
// An index is its top h bits a, a middle bit when log2(n) is odd, and its low h bits b; its
// reversal swaps a and b reversed, so it is the larger one exactly when a < reverse(b), and indexes
// with a = reverse(b) stay.
void BitReverse(float* x, uint32_t n) {
  const int bits = std::countr_zero(n), h = bits / 2, middle = bits - 2 * h;
  uint32_t reversed[64];  // reversals over h bits, n being at most 2^12
  reversed[0] = 0;
  for (int bit = 0; bit < h; ++bit) {
    for (uint32_t i = 0; i < 1u << bit; ++i) {
      reversed[i] <<= 1;
      reversed[i + (1u << bit)] = reversed[i] | 1;
    }
  }
  const int highShift = h + middle;
  for (uint32_t b = 0; b < 1u << h; ++b) {
    for (uint32_t m = 0; m < 1u << middle; ++m) {
      const uint32_t centre = m << h;
      for (uint32_t a = 0; a < reversed[b]; ++a) {
        const uint32_t i = a << highShift | centre | b;
        const uint32_t j = reversed[b] << highShift | centre | reversed[a];
        uint64_t first, second;
        std::memcpy(&first, x + 2 * i, 8);
        std::memcpy(&second, x + 2 * j, 8);
        std::memcpy(x + 2 * i, &second, 8);
        std::memcpy(x + 2 * j, &first, 8);
      }
    }
  }
}

// Radix-4 decimation in frequency down to blocks of 4 or 2 values, then the bit reversal.
template <bool kForward, FftKernels kKernels>
void Transform(float* x, uint32_t n, const float* w, uint32_t tableLength) {
  uint32_t m = n;
#if defined(__SSE2__)
  if constexpr (kKernels != FftKernels::kPlain) {
    if constexpr (kKernels == FftKernels::kAvx2) {
      m = Avx2Radix4Stages(x, n, w, tableLength,
                           kForward ? FftDirection::kForward : FftDirection::kBackward);
    }
    for (; m >= 8; m /= 4) fft::Radix4Stage<Sse2Lanes, kForward>(x, n, m, w, tableLength);
    if (m == 4) Sse2LastRadix4<kForward>(x, n);
    if (m == 2) Sse2LastRadix2(x, n);
    return BitReverse(x, n);
  }
#endif
  for (; m >= 8; m /= 4) PlainRadix4Stage<kForward>(x, n, m, w, tableLength);
  if (m == 4) PlainLastRadix4<kForward>(x, n);
  if (m == 2) PlainLastRadix2(x, n);
  BitReverse(x, n);
}

using TransformForm = void (*)(float* x, uint32_t n, const float* w, uint32_t tableLength);

// By kernels, then backward and forward.
constexpr TransformForm kTransforms[3][2] = {
    {&Transform<false, FftKernels::kPlain>, &Transform<true, FftKernels::kPlain>},
    {&Transform<false, FftKernels::kSse2>, &Transform<true, FftKernels::kSse2>},
    {&Transform<false, FftKernels::kAvx2>, &Transform<true, FftKernels::kAvx2>}};

}  // namespace

FftKernels ChooseFftKernels(uint32_t flags) {
#if defined(__SSE2__)
  if (flags & kCpuAvx2) return FftKernels::kAvx2;
  if (flags & kCpuSse2) return FftKernels::kSse2;
#endif
  (void)flags;
  return FftKernels::kPlain;
}

bool FftKernelsAvailable(FftKernels kernels) {
  return kernels <= ChooseFftKernels(ProcessorCpuFlags());
}

FftKernels FastestFftKernels() {
  static const FormTable<FftKernels> fastest(&ChooseFftKernels);
  return *fastest;
}

void BuildFftTwiddles(uint32_t tableLength, float* twiddles) {
  const double step = 2 * std::numbers::pi / tableLength;
  for (uint32_t k = 0; k < tableLength / 4; ++k) {
    twiddles[2 * k] = static_cast<float>(std::cos(step * k));
    twiddles[2 * k + 1] = static_cast<float>(std::sin(step * k));
  }
}

void ComplexFft(float* values, uint32_t n, const float* twiddles, uint32_t tableLength,
                FftDirection direction, FftKernels kernels) {
  if (n < 2) return;
  kTransforms[static_cast<int>(kernels)][direction == FftDirection::kForward ? 1 : 0](
      values, n, twiddles, tableLength);
}

}  // namespace vexa
