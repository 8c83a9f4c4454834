#include "encoder/block_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "encoder/coefficient_writer.h"
#include "encoder/forward_transform.h"
#include "video/inverse_transform.h"

namespace vexa {
namespace {

// Textures from flat to noisy, on a slope and around an edge.
void MakeBlock(std::mt19937& random, uint8_t* block) {
  const int32_t noise = static_cast<int32_t>(random() % 40) + 1, slope = random() % 7;
  const int32_t edge = random() % 2 ? static_cast<int32_t>(random() % 8) : 8;
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      const int32_t v = 70 + slope * (i + j) + (i >= edge ? 60 : 0) +
                        static_cast<int32_t>(random() % noise) - noise / 2;
      block[8 * j + i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

// The cost of a DCT block's values as the chooser weighs it: the error in the transform domain
// (orthonormal, so that of the samples but for rounding) and the coefficients' bits; the other
// bits do not change with the AC values.
double AcCost(const double* coefficients, const double* steps, const int16_t* values,
              double lambda) {
  double error = 0;
  for (int n = 0; n < 64; ++n) {
    const double d = coefficients[n] - values[n] * steps[n];
    error += d * d;
  }
  return error + lambda * CoefficientBits(values);
}

// The squared error of a DCT block's samples.
double SampleError(const uint8_t* source, const uint8_t* prediction, bool intra, uint32_t q,
                   const int16_t* values) {
  int32_t results[64];
  InverseTransform(values, intra ? IntraQuantTable(q) : InterQuantTable(q), results);
  double error = 0;
  for (int i = 0; i < 64; ++i) {
    const auto sample = static_cast<uint8_t>((intra ? 0 : prediction[i]) + results[i]);
    error += (sample - source[i]) * (sample - source[i]);
  }
  return error;
}

// At several qualities, intra and inter: lowering any chosen value by one would save little (the
// choice lowers values one at a time, so one may still pay a little after others), and the
// choices cost less than the plainly rounded values of their tables, in the samples too.
TEST(BlockChooser, DctValuesAreWorthTheirBits) {
  std::mt19937 random(17);
  RateModel rates;
  for (const uint32_t quantiser : {3u, 6u, 9u, 13u}) {
    const double step = QuantSteps(true, quantiser)[0];
    const double lambda = 0.35 * step * step;
    BlockChooser chooser(BlockCoding{lambda, quantiser, 0, &rates});
    double chosenCost = 0, plainCost = 0;
    for (int trial = 0; trial < 200; ++trial) {
      uint8_t source[64], prediction[64];
      MakeBlock(random, source);
      MakeBlock(random, prediction);
      BlockChoice choice;
      const bool intra = trial % 2 == 0;
      if (intra) {
        chooser.Intra(source, 1024, &choice);
      } else {
        chooser.Inter(source, prediction, 0, 0, 0, &choice);
      }
      ASSERT_EQ(choice.type, intra ? 5 : 7);
      ASSERT_GE(choice.q, quantiser);
      int32_t values[64];
      for (int i = 0; i < 64; ++i) values[i] = source[i] - (intra ? 0 : prediction[i]);
      double coefficients[64];
      ForwardTransform(values, coefficients);
      const double* steps = QuantSteps(intra, choice.q);
      const double cost = AcCost(coefficients, steps, choice.coefficients, lambda);
      for (int n = 1; n < 64; ++n) {
        const int16_t value = choice.coefficients[n];
        if (value == 0) continue;
        int16_t lowered[64];
        std::copy(choice.coefficients, choice.coefficients + 64, lowered);
        lowered[n] = static_cast<int16_t>(value > 0 ? value - 1 : value + 1);
        EXPECT_GE(AcCost(coefficients, steps, lowered, lambda), cost - 8 * lambda)
            << quantiser << " " << trial << " " << n;
      }
      int16_t plain[64];
      Quantise(coefficients, intra, choice.q, 0, intra ? 0 : -1023, intra ? 2047 : 1023, plain);
      ASSERT_EQ(plain[0], choice.coefficients[0]);
      chosenCost += SampleError(source, prediction, intra, choice.q, choice.coefficients) +
                    lambda * CoefficientBits(choice.coefficients);
      plainCost +=
          SampleError(source, prediction, intra, choice.q, plain) + lambda * CoefficientBits(plain);
    }
    // A quarter of a bit a block at least.
    EXPECT_LT(chosenCost + 50 * lambda, plainCost) << quantiser;
  }
}

}  // namespace
}  // namespace vexa
