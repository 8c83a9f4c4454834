/*
 * Compares the fast inverse real DFT and DCT, and the plain complex FFT, with sums taken directly
 * from their definitions in double precision. RunInverse sets up new TransformAreas for each call,
 * so its results never depend on an earlier transform. The table test instead keeps one set of
 * areas across calls, to show that the tables built by the first are reused by the next.
 */
#include "audio/audio_transform.h"
#include "audio/complex_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace vexa {
namespace {

constexpr double kPi = std::numbers::pi;

// A transform's work and table areas, sized as a decoder sizes them.
struct TransformAreas {
  TransformAreas(uint32_t n, bool dct)
      : work(TransformWorkEntries(n), 0), tables(TransformTableFloats(n, dct), 0.0f) {}
  // After a first call, work[0] and work[1] hold the table sizes, which lets later calls keep the
  // tables.
  std::vector<int32_t> work;
  std::vector<float> tables;
};

// The transforms work in place, so the array is taken by value and the caller's coefficients
// survive.
std::vector<float> RunInverse(bool dct, std::vector<float> a) {
  const uint32_t n = static_cast<uint32_t>(a.size());
  TransformAreas areas(n, dct);
  if (dct) {
    InverseDct(n, a.data(), areas.work.data(), areas.tables.data());
  } else {
    InverseRealDft(n, a.data(), areas.work.data(), areas.tables.data());
  }
  return a;
}

// The definitions, evaluated directly in double precision.
std::vector<double> DirectInverseRealDft(const std::vector<float>& a) {
  const size_t n = a.size();
  std::vector<double> cosine(n), sine(n), x(n);
  for (size_t i = 0; i < n; ++i) {
    cosine[i] = std::cos(2 * kPi * i / n);
    sine[i] = std::sin(2 * kPi * i / n);
  }
  for (size_t t = 0; t < n; ++t) {
    // a[0] is the constant term and a[1] the one that alternates in sign from sample to sample;
    // both count half. The other terms lie in cosine and sine pairs: for n = 8, a[2] to a[7] hold
    // k = 1 to 3.
    double sum = (a[0] + a[1] * (t % 2 ? -1.0 : 1.0)) / 2;
    for (size_t k = 1; k < n / 2; ++k) {
      // Whole turns drop out, so the product can be reduced to a table index: n = 8, k = 3, t = 5
      // gives 15 % 8 = 7.
      const size_t angle = k * t % n;
      sum += a[2 * k] * cosine[angle] + a[2 * k + 1] * sine[angle];
    }
    x[t] = sum;
  }
  return x;
}

std::vector<double> DirectInverseDct(const std::vector<float>& a) {
  const size_t n = a.size();
  // The angle is pi * k * (2t + 1) / (2n), which repeats after 4n steps, so the table holds one
  // full turn. For n = 4, k = 3, t = 3 the index is 21 % 16 = 5. Unlike in the real DFT, a[0]
  // counts in full.
  std::vector<double> cosine(4 * n), x(n);
  for (size_t i = 0; i < 4 * n; ++i) cosine[i] = std::cos(kPi * i / (2 * n));
  for (size_t t = 0; t < n; ++t) {
    double sum = 0;
    for (size_t k = 0; k < n; ++k) sum += a[k] * cosine[k * (2 * t + 1) % (4 * n)];
    x[t] = sum;
  }
  return x;
}

TEST(AudioTransform, AgreesWithTheDefinitionsToFloatRounding) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coefficient(-1000.0f, 1000.0f);
  for (bool dct : {false, true}) {
    for (uint32_t n = 4; n <= 4096; n *= 2) {
      std::vector<float> a(n);
      for (float& value : a) value = coefficient(random);
      const std::vector<float> fast = RunInverse(dct, a);
      const std::vector<double> direct = dct ? DirectInverseDct(a) : DirectInverseRealDft(a);
      double peak = 0, worst = 0;
      for (uint32_t t = 0; t < n; ++t) {
        peak = std::max(peak, std::abs(direct[t]));
        worst = std::max(worst, std::abs(direct[t] - fast[t]));
      }
      // The error is measured against the largest output, since float rounding grows with the size
      // of the sums.
      EXPECT_LE(worst, 1e-5 * peak) << (dct ? "dct " : "rdft ") << n;
    }
  }
}

TEST(AudioTransform, SingleCoefficientsGiveTheirBasisFunctions) {
  struct Case {
    bool dct;
    uint32_t index;
    float value;
    // A plain function pointer is enough because the lambdas capture nothing; kPi is a namespace
    // constant.
    double (*expected)(uint32_t t, uint32_t n);
  };
  // The real DFT halves its first two coefficients, so those cases use 2 to get a basis function
  // of amplitude 1.
  const Case cases[] = {
      {false, 0, 2.0f, [](uint32_t, uint32_t) { return 1.0; }},
      {false, 1, 2.0f, [](uint32_t t, uint32_t) { return t % 2 ? -1.0 : 1.0; }},
      {false, 2, 1.0f, [](uint32_t t, uint32_t n) { return std::cos(2 * kPi * t / n); }},
      {false, 3, 1.0f, [](uint32_t t, uint32_t n) { return std::sin(2 * kPi * t / n); }},
      {true, 0, 1.0f, [](uint32_t, uint32_t) { return 1.0; }},
      {true, 1, 1.0f, [](uint32_t t, uint32_t n) { return std::cos(kPi * (t + 0.5) / n); }},
  };
  for (const Case& c : cases) {
    for (uint32_t n : {4u, 512u, 4096u}) {
      std::vector<float> a(n, 0.0f);
      a[c.index] = c.value;
      const std::vector<float> x = RunInverse(c.dct, a);
      for (uint32_t t = 0; t < n; ++t) {
        ASSERT_NEAR(x[t], c.expected(t, n), 2e-6)
            << c.dct << " " << c.index << " " << n << " " << t;
      }
    }
  }
}

TEST(AudioTransform, TablesAreBuiltOnceAndKept) {
  for (bool dct : {false, true}) {
    const uint32_t n = 1024;
    TransformAreas areas(n, dct);
    std::vector<float> a(n, 0.0f);
    a[dct ? 1 : 2] = 1.0f;
    // Each run starts from a new copy of the coefficients but shares the areas, so only the tables
    // can carry anything over.
    auto run = [&] {
      std::vector<float> x = a;
      if (dct) {
        InverseDct(n, x.data(), areas.work.data(), areas.tables.data());
      } else {
        InverseRealDft(n, x.data(), areas.work.data(), areas.tables.data());
      }
      return x;
    };
    const std::vector<float> first = run();
    // For n = 1024 the first size is 256, and the second is 1024 for the DCT or 256 for the real
    // DFT.
    EXPECT_EQ(areas.work[0], static_cast<int32_t>(n / 4));
    EXPECT_EQ(areas.work[1], static_cast<int32_t>(dct ? n : n / 4));
    // A changed table entry survives the next call and changes its result.
    areas.tables[areas.work[0] + 1] += 0.25f;
    const std::vector<float> marked = areas.tables;
    // A rebuild would erase the mark and give the first result again; a different result shows
    // that the marked entry was kept and used.
    EXPECT_NE(run(), first);
    EXPECT_EQ(areas.tables, marked);
  }
}

// The plain transform against the definition, for every length and both directions.
TEST(ComplexFft, PlainKernelsComputeTheDefinition) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  // One twiddle table built for 4096 serves all the lengths below, so each call passes 4096 along
  // with its own n.
  std::vector<float> twiddles(2048);
  BuildFftTwiddles(4096, twiddles.data());
  for (FftDirection direction : {FftDirection::kForward, FftDirection::kBackward}) {
    // Forward here means a positive exponent, the opposite of the common convention.
    const double sign = direction == FftDirection::kForward ? 1.0 : -1.0;
    for (uint32_t n = 1; n <= 256; n *= 2) {
      std::vector<float> x(2 * n);
      for (float& v : x) v = value(random);
      std::vector<float> y = x;
      ComplexFft(y.data(), n, twiddles.data(), 4096, direction, FftKernels::kPlain);
      for (uint32_t k = 0; k < n; ++k) {
        double re = 0, im = 0;
        for (uint32_t j = 0; j < n; ++j) {
          const double angle = sign * 2 * kPi * double(j * k % n) / n;
          // The product of x[j] and cos + i sin, split into real and imaginary parts; neither
          // direction divides by n.
          re += x[2 * j] * std::cos(angle) - x[2 * j + 1] * std::sin(angle);
          im += x[2 * j] * std::sin(angle) + x[2 * j + 1] * std::cos(angle);
        }
        ASSERT_NEAR(y[2 * k], re, 1e-4) << n << " " << k;
        ASSERT_NEAR(y[2 * k + 1], im, 1e-4) << n << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace vexa
