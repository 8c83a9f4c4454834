#include "audio/split_radix_fft.h"

#include <algorithm>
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

// w^3j lies in the first, second or third quarter of the circle; the table holds the first:
// (cos, sin) of a = 3j - offset steps is (c, s), then (-s, c), then (-c, -s).
template <int kPart>
inline void ThirdPowerTwiddle(const float* w, uint32_t k, float* c, float* s) {
  if constexpr (kPart == 0) {
    *c = w[2 * k];
    *s = w[2 * k + 1];
  } else if constexpr (kPart == 1) {
    *c = -w[2 * k + 1];
    *s = w[2 * k];
  } else {
    *c = -w[2 * k];
    *s = -w[2 * k + 1];
  }
}

#if defined(__SSE2__)
// (cos, sin, cos', sin') of table entries k and k'.
inline __m128 LoadTwiddles(const float* w, uint32_t k, uint32_t next) {
  const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(w + 2 * k));
  return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(w + 2 * next));
}

inline __m128 Negate(__m128 x) {
  return _mm_xor_ps(x, _mm_set1_ps(-0.0f));
}

// x w for two complex values: (x.re c - x.im s, x.re s + x.im c) is x times c plus x swapped
// times (-s, s); the backward direction takes the conjugate twiddle.
template <bool kForward>
inline __m128 Rotate(__m128 x, __m128 c, __m128 s) {
  const __m128 signs = kForward ? _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN))
                                : _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_add_ps(_mm_mul_ps(x, c), _mm_mul_ps(swapped, _mm_xor_ps(s, signs)));
}

// cos and sin of 2 pi index / tableLength for index < 3/4 tableLength, by the same symmetry.
inline void LookUp(const float* w, uint32_t tableQuarter, uint32_t index, float* c, float* s) {
  if (index < tableQuarter) {
    ThirdPowerTwiddle<0>(w, index, c, s);
  } else if (index < 2 * tableQuarter) {
    ThirdPowerTwiddle<1>(w, index - tableQuarter, c, s);
  } else {
    ThirdPowerTwiddle<2>(w, index - 2 * tableQuarter, c, s);
  }
}

// Butterflies at positions j and j + 1 at once, each value computed by the same operations as
// the plain butterfly; the twiddles are looked up one by one, so the pair may span two parts.
template <bool kForward>
inline void ButterflyPair(float* a, float* b, float* c, float* d, uint32_t j, const float* w,
                          uint32_t stride, uint32_t tableQuarter) {
  float c3[2], s3[2];
  LookUp(w, tableQuarter, 3 * j * stride, &c3[0], &s3[0]);
  LookUp(w, tableQuarter, 3 * (j + 1) * stride, &c3[1], &s3[1]);
  const __m128 w1 = LoadTwiddles(w, j * stride, (j + 1) * stride);
  const __m128 w3 = _mm_set_ps(s3[1], c3[1], s3[0], c3[0]);
  const __m128 cos1 = _mm_shuffle_ps(w1, w1, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128 sin1 = _mm_shuffle_ps(w1, w1, _MM_SHUFFLE(3, 3, 1, 1));
  const __m128 cos3 = _mm_shuffle_ps(w3, w3, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128 sin3 = _mm_shuffle_ps(w3, w3, _MM_SHUFFLE(3, 3, 1, 1));
  const __m128 va = _mm_loadu_ps(a + 2 * j), vb = _mm_loadu_ps(b + 2 * j);
  const __m128 vc = _mm_loadu_ps(c + 2 * j), vd = _mm_loadu_ps(d + 2 * j);
  const __m128 u = _mm_sub_ps(va, vc), v = _mm_sub_ps(vb, vd);
  _mm_storeu_ps(a + 2 * j, _mm_add_ps(va, vc));
  _mm_storeu_ps(b + 2 * j, _mm_add_ps(vb, vd));
  // i v = (-v.im, v.re) for each complex value.
  const __m128 realSign = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
  const __m128 iv = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), realSign);
  const __m128 p = kForward ? _mm_add_ps(u, iv) : _mm_sub_ps(u, iv);
  const __m128 r = kForward ? _mm_sub_ps(u, iv) : _mm_add_ps(u, iv);
  _mm_storeu_ps(c + 2 * j, Rotate<kForward>(p, cos1, sin1));
  _mm_storeu_ps(d + 2 * j, Rotate<kForward>(r, cos3, sin3));
}

// Butterflies at positions j to j + 3 at once, in separate real and imaginary lanes; each value
// is computed by the same operations as the plain butterfly.
template <bool kForward, int kPart>
inline void ButterflyQuad(float* a, float* b, float* c, float* d, uint32_t j, const float* w,
                          uint32_t stride, uint32_t offset) {
  auto gather = [w](uint32_t k, uint32_t step, __m128* cosines, __m128* sines) {
    const __m128 low = LoadTwiddles(w, k, k + step);
    const __m128 high = LoadTwiddles(w, k + 2 * step, k + 3 * step);
    *cosines = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    *sines = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
  };
  __m128 c1, s1, c3, s3;
  gather(j * stride, stride, &c1, &s1);
  gather(3 * j * stride - offset, 3 * stride, &c3, &s3);
  if constexpr (kPart == 1) {
    const __m128 table = c3;
    c3 = Negate(s3);
    s3 = table;
  } else if constexpr (kPart == 2) {
    c3 = Negate(c3);
    s3 = Negate(s3);
  }
  if constexpr (!kForward) {
    s1 = Negate(s1);
    s3 = Negate(s3);
  }
  float* const at[4] = {a + 2 * j, b + 2 * j, c + 2 * j, d + 2 * j};
  __m128 low[4], high[4];
  for (int q = 0; q < 4; ++q) {
    low[q] = _mm_loadu_ps(at[q]);
    high[q] = _mm_loadu_ps(at[q] + 4);
  }
  for (int q = 0; q < 2; ++q) {
    _mm_storeu_ps(at[q], _mm_add_ps(low[q], low[q + 2]));
    _mm_storeu_ps(at[q] + 4, _mm_add_ps(high[q], high[q + 2]));
  }
  const __m128 u0 = _mm_sub_ps(low[0], low[2]), u1 = _mm_sub_ps(high[0], high[2]);
  const __m128 v0 = _mm_sub_ps(low[1], low[3]), v1 = _mm_sub_ps(high[1], high[3]);
  const __m128 ur = _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 ui = _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 vr = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 vi = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 pr = kForward ? _mm_sub_ps(ur, vi) : _mm_add_ps(ur, vi);
  const __m128 pi = kForward ? _mm_add_ps(ui, vr) : _mm_sub_ps(ui, vr);
  const __m128 rr = kForward ? _mm_add_ps(ur, vi) : _mm_sub_ps(ur, vi);
  const __m128 ri = kForward ? _mm_sub_ps(ui, vr) : _mm_add_ps(ui, vr);
  auto store = [](float* out, __m128 re, __m128 im) {
    _mm_storeu_ps(out, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(out + 4, _mm_unpackhi_ps(re, im));
  };
  store(at[2], _mm_sub_ps(_mm_mul_ps(pr, c1), _mm_mul_ps(pi, s1)),
        _mm_add_ps(_mm_mul_ps(pr, s1), _mm_mul_ps(pi, c1)));
  store(at[3], _mm_sub_ps(_mm_mul_ps(rr, c3), _mm_mul_ps(ri, s3)),
        _mm_add_ps(_mm_mul_ps(rr, s3), _mm_mul_ps(ri, c3)));
}
#endif

// The butterflies at positions j up to limit, whose w^3j all lie in part kPart of the circle.
template <bool kForward, int kPart>
inline void StagePart(float* a, float* b, float* c, float* d, uint32_t& j, uint32_t limit,
                      const float* w, uint32_t stride, uint32_t offset) {
  for (; j < limit; ++j) {
    float c3, s3;
    ThirdPowerTwiddle<kPart>(w, 3 * j * stride - offset, &c3, &s3);
    Butterfly<kForward>(a, b, c, d, j, w[2 * j * stride], w[2 * j * stride + 1], c3, s3);
  }
}

// The butterflies of one stage on n values: the sums of the halves into the first half, the
// two rotated quarter differences into the last two quarters.
template <bool kForward, bool kVector>
inline void Stage(float* x, uint32_t n, const float* twiddles, uint32_t tableLength) {
  const uint32_t half = n / 2, quarter = n / 4, stride = tableLength / n;
  float* a = x;
  float* b = x + 2 * quarter;
  float* c = x + 2 * half;
  float* d = x + 6 * quarter;
  // w^3j lies in the first quarter of the circle while 12 j < n, in the second while 6 j < n.
  const uint32_t tableQuarter = tableLength / 4;
  const uint32_t firstEnd = std::min(quarter, (n + 11) / 12);
  const uint32_t secondEnd = std::min(quarter, (n + 5) / 6);
  uint32_t j = 0;
#if defined(__SSE2__)
  if constexpr (kVector) {
    // Four at a time within one part; pairs across a part's end and for short stages.
    auto part = [&](uint32_t at) { return at < firstEnd ? 0 : at < secondEnd ? 1 : 2; };
    const float* w = twiddles;
    for (; j + 3 < quarter; j += 4) {
      const int first = part(j);
      if (first != part(j + 3)) {
        ButterflyPair<kForward>(a, b, c, d, j, w, stride, tableQuarter);
        ButterflyPair<kForward>(a, b, c, d, j + 2, w, stride, tableQuarter);
      } else if (first == 0) {
        ButterflyQuad<kForward, 0>(a, b, c, d, j, w, stride, 0);
      } else if (first == 1) {
        ButterflyQuad<kForward, 1>(a, b, c, d, j, w, stride, tableQuarter);
      } else {
        ButterflyQuad<kForward, 2>(a, b, c, d, j, w, stride, 2 * tableQuarter);
      }
    }
    for (; j + 1 < quarter; j += 2) ButterflyPair<kForward>(a, b, c, d, j, w, stride, tableQuarter);
  }
#endif
  StagePart<kForward, 0>(a, b, c, d, j, firstEnd, twiddles, stride, 0);
  StagePart<kForward, 1>(a, b, c, d, j, secondEnd, twiddles, stride, tableQuarter);
  StagePart<kForward, 2>(a, b, c, d, j, quarter, twiddles, stride, 2 * tableQuarter);
}

// Decimation in frequency: the even outputs come from the sum of the halves, the outputs 4k+1
// and 4k+3 from the two rotated quarter differences. Leaves the outputs in bit-reversed order.
// Small lengths are fixed at compile time so that they unroll without calls.
template <bool kForward, bool kVector, uint32_t kN>
inline void SmallSplitRadix(float* x, const float* twiddles, uint32_t tableLength) {
  if constexpr (kN == 2) {
    const float ar = x[0], ai = x[1];
    x[0] = ar + x[2];
    x[1] = ai + x[3];
    x[2] = ar - x[2];
    x[3] = ai - x[3];
  } else if constexpr (kN > 2) {
    Stage<kForward, kVector>(x, kN, twiddles, tableLength);
    SmallSplitRadix<kForward, kVector, kN / 2>(x, twiddles, tableLength);
    SmallSplitRadix<kForward, kVector, kN / 4>(x + kN, twiddles, tableLength);
    SmallSplitRadix<kForward, kVector, kN / 4>(x + 3 * kN / 2, twiddles, tableLength);
  }
}

template <bool kForward, bool kVector>
void SplitRadix(float* x, uint32_t n, const float* twiddles, uint32_t tableLength) {
  switch (n) {
    case 1:
      return;
    case 2:
      return SmallSplitRadix<kForward, kVector, 2>(x, twiddles, tableLength);
    case 4:
      return SmallSplitRadix<kForward, kVector, 4>(x, twiddles, tableLength);
    case 8:
      return SmallSplitRadix<kForward, kVector, 8>(x, twiddles, tableLength);
    case 16:
      return SmallSplitRadix<kForward, kVector, 16>(x, twiddles, tableLength);
    case 32:
      return SmallSplitRadix<kForward, kVector, 32>(x, twiddles, tableLength);
    default:
      break;
  }
  Stage<kForward, kVector>(x, n, twiddles, tableLength);
  SplitRadix<kForward, kVector>(x, n / 2, twiddles, tableLength);
  SplitRadix<kForward, kVector>(x + n, n / 4, twiddles, tableLength);
  SplitRadix<kForward, kVector>(x + 3 * n / 2, n / 4, twiddles, tableLength);
}

// Puts x[i] at the bit reversal of i over log2(n) bits. An index is its top h bits a, a middle
// bit when log2(n) is odd, and its low h bits b; its reversal swaps a and b reversed, so it is
// the larger one exactly when a < reverse(b), and indexes with a = reverse(b) stay.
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
