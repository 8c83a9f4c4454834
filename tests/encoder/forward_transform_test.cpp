#include "encoder/forward_transform.h"

#include <gtest/gtest.h>

#include <random>

namespace vexa {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// Bit for bit, on samples (0..255), on differences from a prediction (-255..255) and on their
// extremes.
TEST(ForwardTransform, VectorVersionMatchesThePlainOne) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(11);
  for (int trial = 0; trial < 600; ++trial) {
    int32_t values[64];
    const int mode = trial % 3;
    for (int32_t& v : values) {
      const auto r = static_cast<int32_t>(random() % 511);
      v = mode == 0 ? r / 2 : mode == 1 ? r - 255 : (r % 2 ? 255 : -255);
    }
    double plain[64], vector[64];
    ForwardTransformPlain(values, plain);
    ForwardTransformAvx2(values, vector);
    for (int n = 0; n < 64; ++n) ASSERT_EQ(plain[n], vector[n]) << "trial " << trial << " n " << n;
  }
}

// Every table of both sets, with and without a dead zone, on transformed blocks, on values
// large enough to reach the clamps and on values at the rounding boundaries.
TEST(Quantise, VectorVersionMatchesThePlainOne) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(12);
  for (int trial = 0; trial < 900; ++trial) {
    const bool intra = trial % 4 < 2;
    const uint32_t q = random() % 16;
    const double deadZone = trial % 5 < 2 ? 0 : 0.3;
    double coefficients[64];
    if (trial % 3 == 0) {
      int32_t values[64];
      for (int32_t& v : values) v = static_cast<int32_t>(random() % 511) - 255;
      ForwardTransformPlain(values, coefficients);
    } else if (trial % 3 == 1) {
      for (double& c : coefficients) c = std::uniform_real_distribution<double>(-1e5, 1e5)(random);
    } else {
      for (uint32_t n = 0; n < 64; ++n) {
        const double level = static_cast<double>(random() % 40 + 1) - 0.5 + deadZone;
        coefficients[n] = (random() % 2 ? -level : level) * QuantStep(intra, q, n);
      }
    }
    int16_t plain[64], vector[64];
    QuantisePlain(coefficients, intra, q, deadZone, -1023, 1023, plain);
    QuantiseAvx2(coefficients, intra, q, deadZone, -1023, 1023, vector);
    for (int n = 0; n < 64; ++n) ASSERT_EQ(plain[n], vector[n]) << "trial " << trial << " n " << n;
  }
}
#endif

}  // namespace
}  // namespace vexa
