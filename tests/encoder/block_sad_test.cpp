/*
 * Compares BlockSad with the plain BlockSadReference on extreme and random samples at varying
 * offsets, then checks the largest possible sum against a known number.
 */
#include "encoder/block_sad.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vexa {
namespace {

TEST(BlockSad, VectorVersionMatchesTheReference) {
  std::mt19937 random(5);
  std::vector<uint8_t> plane(40 * 24), block(64);
  for (int trial = 0; trial < 500; ++trial) {
    // Extremes as well as random samples, at every alignment.
    const int mode = trial % 3;
    for (uint8_t& s : plane) s = mode == 0 ? 255 : static_cast<uint8_t>(random());
    for (uint8_t& s : block) s = mode == 0 ? 0 : static_cast<uint8_t>(random());
    // The 8 x 8 area stays inside the 40 x 24 plane: x is at most 31 and y at most 15, so it ends
    // by column 38 and row 22.
    const uint32_t x = random() % 32, y = random() % 16, stride = 40;
    const uint8_t* area = plane.data() + y * stride + x;
    EXPECT_EQ(BlockSad(block.data(), area, stride), BlockSadReference(block.data(), area, stride));
  }
  std::vector<uint8_t> zeros(64, 0), full(64 * 8, 255);
  // The largest sum, 16320, is checked without relying on the reference.
  EXPECT_EQ(BlockSad(zeros.data(), full.data(), 64), 64u * 255);
}

}  // namespace
}  // namespace vexa
