#include "encoder/coefficient_writer.h"

#include <gtest/gtest.h>

#include <random>

namespace vexa {
namespace {

// Sparse and dense blocks, with the unwritable value now and then, at the DC position too.
TEST(NonzeroAc, VectorVersionMatchesTheReference) {
  std::mt19937 random(9);
  for (int trial = 0; trial < 2000; ++trial) {
    int16_t block[64];
    const uint32_t density = random() % 65;
    for (int16_t& v : block) {
      v = random() % 64 < density ? static_cast<int16_t>(random()) : 0;
      if (random() % 512 == 0) v = -32768;
    }
    uint64_t plain = 1, vector = 2;
    const bool plainWritable = NonzeroAcReference(block, &plain);
    ASSERT_EQ(NonzeroAc(block, &vector), plainWritable) << trial;
    ASSERT_EQ(vector, plain) << trial;
  }
  int16_t dcOnly[64] = {-32768};
  uint64_t mask = 1;
  EXPECT_TRUE(NonzeroAc(dcOnly, &mask));
  EXPECT_EQ(mask, 0u);
}

// The counts the encoder decides with are the bits the writers write, on sparse and dense
// blocks, and the least count it passes over hopeless tables with is never above them; a
// residue of too many events is neither written nor counted.
TEST(CoefficientWriter, CountsAreTheBitsWritten) {
  std::mt19937 random(10);
  for (int trial = 0; trial < 400; ++trial) {
    const uint32_t density = random() % 65, range = 1u << (random() % 12);
    int16_t block[64];
    int8_t residue[64];
    for (int n = 0; n < 64; ++n) {
      const bool set = random() % 64 < density;
      block[n] = set ? static_cast<int16_t>(static_cast<int32_t>(random() % (2 * range + 1)) -
                                            static_cast<int32_t>(range))
                     : 0;
      residue[n] = set ? static_cast<int8_t>(random() % 255 - 127) : 0;
    }
    BitWriter out;
    ASSERT_TRUE(WriteCoefficients(out, block));
    EXPECT_EQ(CoefficientBits(block), out.bitCount()) << trial;
    uint64_t nonzero;
    ASSERT_TRUE(NonzeroAc(block, &nonzero));
    EXPECT_LE(LeastCoefficientBits(block, nonzero), out.bitCount()) << trial;
    BitWriter residueOut;
    uint32_t bits = 0;
    const bool written = WriteResidueBlock(residueOut, residue);
    ASSERT_EQ(ResidueBits(residue, &bits), written) << trial;
    if (written) {
      EXPECT_EQ(bits, residueOut.bitCount()) << trial;
    }
  }
}

}  // namespace
}  // namespace vexa
