#include "audio/split_radix_fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace vexa {

namespace {

struct Twiddle {
  float c, s;
};

// cos and sin of 2 pi index / tableLength for index < 3/4 tableLength, from the first quarter.
inline Twiddle LookUp(const float* twiddles, uint32_t tableLength, uint32_t index) {
  const uint32_t quarter = tableLength / 4;
  if (index < quarter) return {twiddles[2 * index], twiddles[2 * index + 1]};
  if (index < 2 * quarter) {
    const uint32_t k = index - quarter;
    return {-twiddles[2 * k + 1], twiddles[2 * k]};
  }
  const uint32_t k = index - 2 * quarter;
  return {-twiddles[2 * k], -twiddles[2 * k + 1]};
}

// Decimation in frequency: the even outputs come from the sum of the halves, the outputs 4k+1
// and 4k+3 from the two rotated quarter differences. Leaves the outputs in bit-reversed order.
template <bool kForward>
void SplitRadix(float* x, uint32_t n, const float* twiddles, uint32_t tableLength) {
  if (n < 2) return;
  if (n == 2) {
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
  for (uint32_t j = 0; j < quarter; ++j) {
    const uint32_t re = 2 * j, im = 2 * j + 1;
    const float ur = a[re] - c[re], ui = a[im] - c[im];
    const float vr = b[re] - d[re], vi = b[im] - d[im];
    a[re] += c[re];
    a[im] += c[im];
    b[re] += d[re];
    b[im] += d[im];
    // u + i v and u - i v, with i taken with the direction's sign.
    const float pr = kForward ? ur - vi : ur + vi, pi = kForward ? ui + vr : ui - vr;
    const float rr = kForward ? ur + vi : ur - vi, ri = kForward ? ui - vr : ui + vr;
    const Twiddle w1 = LookUp(twiddles, tableLength, j * stride);
    const Twiddle w3 = LookUp(twiddles, tableLength, 3 * j * stride);
    const float s1 = kForward ? w1.s : -w1.s, s3 = kForward ? w3.s : -w3.s;
    c[re] = pr * w1.c - pi * s1;
    c[im] = pr * s1 + pi * w1.c;
    d[re] = rr * w3.c - ri * s3;
    d[im] = rr * s3 + ri * w3.c;
  }
  SplitRadix<kForward>(a, half, twiddles, tableLength);
  SplitRadix<kForward>(c, quarter, twiddles, tableLength);
  SplitRadix<kForward>(d, quarter, twiddles, tableLength);
}

void BitReverse(float* x, uint32_t n) {
  for (uint32_t i = 0, j = 0; i + 1 < n; ++i) {
    if (i < j) {
      std::swap(x[2 * i], x[2 * j]);
      std::swap(x[2 * i + 1], x[2 * j + 1]);
    }
    uint32_t bit = n / 2;
    while (bit <= j) {
      j -= bit;
      bit /= 2;
    }
    j += bit;
  }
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
  if (direction == FftDirection::kForward) {
    SplitRadix<true>(values, n, twiddles, tableLength);
  } else {
    SplitRadix<false>(values, n, twiddles, tableLength);
  }
  BitReverse(values, n);
}

}  // namespace vexa
