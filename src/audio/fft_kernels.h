// The radix-4 stages of the complex FFT, written once over a set of packed operations V on
// interleaved complex values (re, im, re, im, ...), so that each instruction set instantiates
// them with its own vectors. Every value is computed by the same operations as the plain
// butterflies of complex_fft.cpp. Everything here is a template on V, which each unit
// defines for itself, so that code built for one instruction set never stands in for another.
//
// V has a Vector of kWidth complex values with Load, Store, Add, Sub, Mul, SwapPairs (re and im
// of each value swapped), NegateReal, and LoadTwiddles<kForward>, which gives for butterflies
// j .. j + kWidth - 1 the values of LookUpTwiddle for w^j, w^2j and w^3j in the form Rotate
// takes: each cosine twice and each sine as (-s, s).
#pragma once

#include <cstdint>

namespace vexa::fft {

// cos and sin, in the direction's sign, of 2 pi index / tableLength for index < 3 quarter,
// quarter being tableLength / 4: the table holds the first quarter of the circle, the other two
// follow by symmetry.
template <class V, bool kForward>
inline void LookUpTwiddle(const float* w, uint32_t quarter, uint32_t index, float* c, float* s) {
  float cosine, sine;
  if (index < quarter) {
    cosine = w[2 * index];
    sine = w[2 * index + 1];
  } else if (index < 2 * quarter) {
    cosine = -w[2 * (index - quarter) + 1];
    sine = w[2 * (index - quarter)];
  } else {
    cosine = -w[2 * (index - 2 * quarter)];
    sine = -w[2 * (index - 2 * quarter) + 1];
  }
  *c = cosine;
  *s = kForward ? sine : -sine;
}

// x w: (x.re c - x.im s, x.im c + x.re s).
template <class V>
inline typename V::Vector Rotate(typename V::Vector x, typename V::Vector c, typename V::Vector s) {
  return V::Add(V::Mul(x, c), V::Mul(V::SwapPairs(x), s));
}

// One stage on blocks of m values: for j < m/4 the quarters x0..x3 at j become
// (x0 + x2) + (x1 + x3), ((x0 + x2) - (x1 + x3)) w^2j, (u + i v) w^j and (u - i v) w^3j with
// u = x0 - x2, v = x1 - x3 and i taken with the direction's sign. Leaves each quarter to the
// next stage, so the outputs end in bit-reversed order.
template <class V, bool kForward>
inline void Radix4Stage(float* x, uint32_t n, uint32_t m, const float* w, uint32_t tableLength) {
  using Vector = typename V::Vector;
  constexpr uint32_t kWidth = V::kWidth;
  const uint32_t quarter = m / 4, stride = tableLength / m, tableQuarter = tableLength / 4;
  for (uint32_t j = 0; j < quarter; j += kWidth) {
    Vector cosines[3], sines[3];
    V::template LoadTwiddles<kForward>(w, tableQuarter, j, stride, cosines, sines);
    const Vector c1 = cosines[0], s1 = sines[0], c2 = cosines[1], s2 = sines[1];
    const Vector c3 = cosines[2], s3 = sines[2];
    for (uint32_t block = 0; block < n; block += m) {
      float* at = x + 2 * (block + j);
      const Vector x0 = V::Load(at), x1 = V::Load(at + 2 * quarter);
      const Vector x2 = V::Load(at + 4 * quarter), x3 = V::Load(at + 6 * quarter);
      const Vector s0 = V::Add(x0, x2), sum1 = V::Add(x1, x3);
      const Vector u = V::Sub(x0, x2), v = V::Sub(x1, x3);
      const Vector iv = V::NegateReal(V::SwapPairs(v));  // (-v.im, v.re)
      const Vector p = kForward ? V::Add(u, iv) : V::Sub(u, iv);
      const Vector r = kForward ? V::Sub(u, iv) : V::Add(u, iv);
      V::Store(at, V::Add(s0, sum1));
      V::Store(at + 2 * quarter, Rotate<V>(V::Sub(s0, sum1), c2, s2));
      V::Store(at + 4 * quarter, Rotate<V>(p, c1, s1));
      V::Store(at + 6 * quarter, Rotate<V>(r, c3, s3));
    }
  }
}

}  // namespace vexa::fft
