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

}  // namespace
}  // namespace vexa
