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
    for (int32_t& v : values) {
      switch (trial % 3) {
        case 0: v = static_cast<int32_t>(random() % 256); break;
        case 1: v = static_cast<int32_t>(random() % 511) - 255; break;
        default: v = random() % 2 ? 255 : -255; break;
      }
    }
    double plain[64], vector[64];
    ForwardTransformPlain(values, plain);
    ForwardTransformAvx2(values, vector);
    for (int n = 0; n < 64; ++n) ASSERT_EQ(plain[n], vector[n]) << "trial " << trial << " n " << n;
  }
}
#endif

}  // namespace
}  // namespace vexa
