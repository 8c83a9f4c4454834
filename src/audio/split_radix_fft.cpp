#include "audio/split_radix_fft.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa {

namespace {

// One L-shaped butterfly of the decimation in frequency at position j of the four quarters a, b,
// c, d, with the twiddles w^j = (c1, s1) and w^3j = (c3, s3) of the forward direction.
template <bool kForward>
inline void Butterfly(float* a, float* b, float* c, float* d, uint32_t j, float c1, float s1,
                      float c3, float s3) {
  const uint32_t re = 2 * j, im = 2 * j + 1;
  const float ur = a[re] - c[re], ui = a[im] - c[im];
  const float vr = b[re] - d[re], vi = b[im] - d[im];
  a[re] += c[re];
  a[im] += c[im];
  b[re] += d[re];
  b[im] += d[im];
  // u + i v and u - i v, with i taken with the direction's sign; the backward direction uses
  // the conjugate twiddles.
  const float pr = kForward ? ur - vi : ur + vi, pi = kForward ? ui + vr : ui - vr;
  const float rr = kForward ? ur + vi : ur - vi, ri = kForward ? ui - vr : ui + vr;
  if (!kForward) {
    s1 = -s1;
    s3 = -s3;
  }
  c[re] = pr * c1 - pi * s1;
  c[im] = pr * s1 + pi * c1;
  d[re] = rr * c3 - ri * s3;
  d[im] = rr * s3 + ri * c3;
}

// cos and sin of 2 pi index / tableLength for index < 3/4 tableLength, from the first quarter.
inline void LookUp(const float* w, uint32_t tableLength, uint32_t index, float* c, float* s) {
  const uint32_t quarter = tableLength / 4;
  if (index < quarter) {
    *c = w[2 * index];
    *s = w[2 * index + 1];
  } else if (index < 2 * quarter) {
    *c = -w[2 * (index - quarter) + 1];
    *s = w[2 * (index - quarter)];
  } else {
    *c = -w[2 * (index - 2 * quarter)];
    *s = -w[2 * (index - 2 * quarter) + 1];
  }
}

#if defined(__SSE2__)
// Butterfly at positions j and j + 1 at once, each value computed by the same operations.
template <bool kForward>
inline void ButterflyPair(float* a, float* b, float* c, float* d, uint32_t j, const float* twiddles,
                          uint32_t tableLength, uint32_t stride) {
  float c1[2], s1[2], c3[2], s3[2];
  for (uint32_t i = 0; i < 2; ++i) {
    LookUp(twiddles, tableLength, (j + i) * stride, &c1[i], &s1[i]);
    LookUp(twiddles, tableLength, 3 * (j + i) * stride, &c3[i], &s3[i]);
  }
  const __m128 signs = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));  // -re, im
  const __m128 va = _mm_loadu_ps(a + 2 * j), vb = _mm_loadu_ps(b + 2 * j);
  const __m128 vc = _mm_loadu_ps(c + 2 * j), vd = _mm_loadu_ps(d + 2 * j);
  const __m128 u = _mm_sub_ps(va, vc), v = _mm_sub_ps(vb, vd);
  _mm_storeu_ps(a + 2 * j, _mm_add_ps(va, vc));
  _mm_storeu_ps(b + 2 * j, _mm_add_ps(vb, vd));
  // i v = (-v.im, v.re) for each complex value.
  const __m128 iv = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), signs);
  const __m128 p = kForward ? _mm_add_ps(u, iv) : _mm_sub_ps(u, iv);
  const __m128 r = kForward ? _mm_sub_ps(u, iv) : _mm_add_ps(u, iv);
  // x w = x.re c - x.im s, x.re s + x.im c: x times c, plus x swapped times (-s, s).
  auto rotate = [&](__m128 x, const float* cs, const float* sn) {
    const float s0 = kForward ? sn[0] : -sn[0], s1v = kForward ? sn[1] : -sn[1];
    const __m128 vcos = _mm_set_ps(cs[1], cs[1], cs[0], cs[0]);
    const __m128 vsin = _mm_set_ps(s1v, -s1v, s0, -s0);
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_add_ps(_mm_mul_ps(x, vcos), _mm_mul_ps(swapped, vsin));
  };
  _mm_storeu_ps(c + 2 * j, rotate(p, c1, s1));
  _mm_storeu_ps(d + 2 * j, rotate(r, c3, s3));
}
#endif

// Decimation in frequency: the even outputs come from the sum of the halves, the outputs 4k+1
// and 4k+3 from the two rotated quarter differences. Leaves the outputs in bit-reversed order.
template <bool kForward, bool kVector>
void SplitRadix(float* x, uint32_t n, const float* twiddles, uint32_t tableLength) {
  if (n <= 4) {
    if (n < 2) return;
    if (n == 4) Butterfly<kForward>(x, x + 2, x + 4, x + 6, 0, 1, 0, 1, 0);
    const float ar = x[0], ai = x[1];
    x[0] = ar + x[2];
    x[1] = ai + x[3];
    x[2] = ar - x[2];
    x[3] = ai - x[3];
    return;
  }
  const uint32_t half = n / 2, quarter = n / 4, stride = tableLength / n;
  float* a = x;
  float* b = x + 2 * quarter;
  float* c = x + 2 * half;
  float* d = x + 6 * quarter;
  // w^3j runs through three quarters of the circle: each part read from the first quarter's
  // table by symmetry.
  const float* w = twiddles;
  const uint32_t tableQuarter = tableLength / 4;
  uint32_t j = 0;
#if defined(__SSE2__)
  if constexpr (kVector) {
    for (; j + 2 <= quarter; j += 2) {
      ButterflyPair<kForward>(a, b, c, d, j, twiddles, tableLength, stride);
    }
  }
#endif
  for (; j < quarter && 3 * j * stride < tableQuarter; ++j) {
    const uint32_t k = 3 * j * stride;
    Butterfly<kForward>(a, b, c, d, j, w[2 * j * stride], w[2 * j * stride + 1], w[2 * k],
                        w[2 * k + 1]);
  }
  for (; j < quarter && 3 * j * stride < 2 * tableQuarter; ++j) {
    const uint32_t k = 3 * j * stride - tableQuarter;
    Butterfly<kForward>(a, b, c, d, j, w[2 * j * stride], w[2 * j * stride + 1], -w[2 * k + 1],
                        w[2 * k]);
  }
  for (; j < quarter; ++j) {
    const uint32_t k = 3 * j * stride - 2 * tableQuarter;
    Butterfly<kForward>(a, b, c, d, j, w[2 * j * stride], w[2 * j * stride + 1], -w[2 * k],
                        -w[2 * k + 1]);
  }
  SplitRadix<kForward, kVector>(a, half, twiddles, tableLength);
  SplitRadix<kForward, kVector>(c, quarter, twiddles, tableLength);
  SplitRadix<kForward, kVector>(d, quarter, twiddles, tableLength);
}

// Puts x[i] at the bit reversal of i over log2(n) bits. The index splits into its top half bits
// and its low bits, reversed through one small table of half-width reversals.
void BitReverse(float* x, uint32_t n) {
  const int bits = std::countr_zero(n), high = bits / 2, low = bits - high;
  uint32_t reversed[64];  // reversals over the high bits, n being at most 2^12
  reversed[0] = 0;
  for (int b = 0; b < high; ++b) {
    for (uint32_t i = 0; i < 1u << b; ++i) {
      reversed[i] <<= 1;
      reversed[i + (1u << b)] = reversed[i] | 1;
    }
  }
  for (uint32_t a = 0; a < 1u << high; ++a) {
    for (uint32_t b = 0; b < 1u << low; ++b) {
      // The low bits reversed: their top high bits through the table, one more bit when low
      // exceeds high.
      const uint32_t lowReversed = low == high ? reversed[b] : (b & 1) << high | reversed[b >> 1];
      const uint32_t i = a << low | b, j = lowReversed << high | reversed[a];
      if (i < j) {
        std::swap(x[2 * i], x[2 * j]);
        std::swap(x[2 * i + 1], x[2 * j + 1]);
      }
    }
  }
}

template <bool kVector>
void Transform(float* values, uint32_t n, const float* twiddles, uint32_t tableLength,
               FftDirection direction) {
  if (direction == FftDirection::kForward) {
    SplitRadix<true, kVector>(values, n, twiddles, tableLength);
  } else {
    SplitRadix<false, kVector>(values, n, twiddles, tableLength);
  }
  BitReverse(values, n);
}

}  // namespace

void BuildFftTwiddles(uint32_t tableLength, float* twiddles) {
  const double step = 2 * std::numbers::pi / tableLength;
  for (uint32_t k = 0; k < tableLength / 4; ++k) {
    twiddles[2 * k] = static_cast<float>(std::cos(step * k));
    twiddles[2 * k + 1] = static_cast<float>(std::sin(step * k));
  }
}

void ComplexFft(float* values, uint32_t n, const float* twiddles, uint32_t tableLength,
                FftDirection direction) {
  Transform<true>(values, n, twiddles, tableLength, direction);
}

void ComplexFftReference(float* values, uint32_t n, const float* twiddles, uint32_t tableLength,
                         FftDirection direction) {
  Transform<false>(values, n, twiddles, tableLength, direction);
}

}  // namespace vexa
