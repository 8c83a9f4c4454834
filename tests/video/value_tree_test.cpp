/*
 * Checks how a value tree is read from a header and then used to decode symbols. A header gives a
 * code number and an order of 16 values; a codeword stands for a position, and the order turns
 * that into a symbol. Some tests spell out header bits by hand and count the bits used, since a
 * reader that takes one too many puts what follows out of step. Others send headers and symbols
 * through the writer and back.
 */
#include "video/value_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "encoder/bit_writer.h"

namespace vexa {
namespace {

// Couples a reader with the bytes it walks. The reader holds pointers into bytes, so the padding
// is added before StartBitReader, and the vector must not be resized afterwards.
struct Stream {
  std::vector<uint8_t> bytes;
  BitReader reader;
  explicit Stream(const BitWriter& out) : bytes(out.Bytes()) {
    bytes.resize(bytes.size() + 4);  // room to run on
    StartBitReader(&reader, bytes.data(), bytes.data() + bytes.size());
  }
  uint32_t consumed() const {
    // Bits are loaded by the word, so those still buffered are taken off. After 4 bits have been
    // read, 4 bytes are loaded and 28 bits wait: 4 * 8 - 28 = 4.
    return static_cast<uint32_t>(reader.next - bytes.data()) * 8 - reader.count;
  }
};

std::vector<uint8_t> Order(const ValueTree& tree) {
  return {tree.order, tree.order + 16};
}
std::vector<uint8_t> Identity() {
  std::vector<uint8_t> order(16);
  std::iota(order.begin(), order.end(), 0);
  return order;
}

TEST(ValueTree, FourZeroBitsAreCodeZeroWithTheIdentity) {
  BitWriter out;
  out.WriteBits(0, 4);
  // Bits set right after the code would disturb the order or the bit count if the reader went past
  // the first four.
  out.WriteBits(0xF, 4);
  Stream s(out);
  ValueTree tree;
  ASSERT_TRUE(ReadValueTree(s.reader, &tree));
  EXPECT_EQ(tree.code, 0);
  EXPECT_EQ(Order(tree), Identity());
  EXPECT_EQ(s.consumed(), 4u);
}

TEST(ValueTree, ExplicitListGoesFirstThenTheRestAscending) {
  BitWriter out;
  const uint8_t list[] = {5};
  WriteExplicitTree(out, 3, list, 1);
  Stream s(out);
  ValueTree tree;
  ASSERT_TRUE(ReadValueTree(s.reader, &tree));
  EXPECT_EQ(tree.code, 3);
  EXPECT_EQ(Order(tree),
            (std::vector<uint8_t>{5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // The code takes 4 bits, the choice of form 1, the list length 3 and the single entry 4.
  EXPECT_EQ(s.consumed(), 4u + 1 + 3 + 4);
}

TEST(ValueTree, ExplicitListThatRepeatsAValueIsRefusedWithinSixteenEntries) {
  BitWriter out;
  const uint8_t list[] = {7, 7, 7, 7, 7, 7, 7, 7};
  WriteExplicitTree(out, 1, list, 8);
  Stream s(out);
  ValueTree tree;
  EXPECT_FALSE(ReadValueTree(s.reader, &tree));
  EXPECT_EQ(tree.order[0], 7);
  // The eight sevens are followed by the missing values in ascending order. There are 15 of those
  // and 8 places left, so filling must stop at index 15, which gets 8; otherwise 23 entries would
  // go into an array of 16.
  EXPECT_EQ(tree.order[8], 0);
  EXPECT_EQ(tree.order[14], 6);
  EXPECT_EQ(tree.order[15], 8);
}

TEST(ValueTree, ShuffleOfDepthZeroSwapsPairs) {
  BitWriter out;
  out.WriteBits(2, 4);
  out.WriteBit(0);
  out.WriteBits(0, 2);
  // One bit for each pair: the 1 swaps 0 and 1, the zeros leave the other seven pairs as they are.
  // With the 4 + 1 + 2 bits before them that makes 15.
  for (uint32_t bit : {1, 0, 0, 0, 0, 0, 0, 0}) out.WriteBit(bit);
  Stream s(out);
  ValueTree tree;
  ASSERT_TRUE(ReadValueTree(s.reader, &tree));
  EXPECT_EQ(Order(tree),
            (std::vector<uint8_t>{1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(s.consumed(), 15u);
}

TEST(ValueTree, MergeTakesFromTheSecondListOnOneAndAppendsTheRest) {
  BitWriter out;
  // Both bits take from b, which uses it up. The rest of a is then appended without reading, hence
  // 2 bits for 4 values.
  out.WriteBits(0b11, 2);
  Stream s(out);
  const uint8_t a[] = {0, 1}, b[] = {2, 3};
  uint8_t merged[4];
  MergeLists(s.reader, a, b, 2, merged);
  EXPECT_EQ(std::vector<uint8_t>(merged, merged + 4), (std::vector<uint8_t>{2, 3, 0, 1}));
  EXPECT_EQ(s.consumed(), 2u);
}

TEST(ValueTree, ShuffleMergesLevelByLevel) {
  // Depth 1: pairs as they are, then merge (0,1) with (2,3) taking b, a, b: 2, 0, 3, 1; the
  // other three merges take a first until a is used up: 4, 5, 6, 7 and so on.
  BitWriter out;
  out.WriteBits(1, 4);
  out.WriteBit(0);
  out.WriteBits(1, 2);
  out.WriteBits(0, 8);
  for (uint32_t bit : {1, 0, 1}) out.WriteBit(bit);
  for (int merge = 0; merge < 3; ++merge) out.WriteBits(0, 2);
  Stream s(out);
  ValueTree tree;
  ASSERT_TRUE(ReadValueTree(s.reader, &tree));
  EXPECT_EQ(Order(tree),
            (std::vector<uint8_t>{2, 0, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(s.consumed(), 4u + 1 + 2 + 8 + 3 + 6);
}

TEST(ValueTree, WriterHeadersGiveTheirOrdersBack) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    // The codes run from 1 to 15. Code 0 is left out because its header is read back as the
    // identity and could not carry a shuffled order.
    ValueTree tree{static_cast<uint8_t>(1 + trial % 15), {}};
    std::vector<uint8_t> order = Identity();
    const uint32_t depth = trial % 4;
    // Orders a shuffle of this depth can give: merges of runs of values.
    const size_t run = size_t{2} << depth;
    for (size_t start = 0; start < 16; start += run) {
      std::shuffle(order.begin() + start, order.begin() + start + run, random);
    }
    if (trial % 5 == 0) std::shuffle(order.begin(), order.end(), random);  // any order
    std::copy(order.begin(), order.end(), tree.order);
    BitWriter out;
    if (!WriteValueTree(out, tree)) {
      // Only an order no header form gives may be refused.
      BitWriter none;
      for (uint32_t d = 0; d < 4; ++d) EXPECT_FALSE(WriteShuffleTree(none, tree, d));
      continue;
    }
    Stream s(out);
    ValueTree read;
    ASSERT_TRUE(ReadValueTree(s.reader, &read));
    EXPECT_EQ(read.code, tree.code);
    EXPECT_EQ(Order(read), order);
    EXPECT_EQ(s.consumed(), out.bitCount());
  }
}

TEST(ValueTree, EveryCodeIsCompleteAndDecodesItsCodewords) {
  for (uint32_t code = 0; code < kCodeCount; ++code) {
    // Complete: the codeword lengths fill the code space exactly.
    uint32_t space = 0;
    // A codeword of length n takes 128 >> n of the 128 units, so one of 5 bits takes 4. The sum of
    // 128 shows that no room is left over; the round trip below shows that the codewords can be
    // told apart.
    for (uint32_t p = 0; p < 16; ++p) space += 128u >> CodewordOf(code, p).length;
    EXPECT_EQ(space, 128u) << "code " << code;
    ValueTree tree{static_cast<uint8_t>(code), {}};
    // Reversing the order makes position and symbol differ for all 16 values, so a decoder that
    // returned the position would fail.
    for (uint8_t p = 0; p < 16; ++p) tree.order[p] = static_cast<uint8_t>(15 - p);
    BitWriter out;
    for (uint32_t symbol = 0; symbol < 16; ++symbol) ASSERT_TRUE(WriteSymbol(out, tree, symbol));
    Stream s(out);
    for (uint32_t symbol = 0; symbol < 16; ++symbol) {
      EXPECT_EQ(DecodeSymbol(s.reader, tree), symbol) << "code " << code;
    }
    EXPECT_EQ(s.consumed(), out.bitCount());
  }
  EXPECT_EQ(CodewordOf(1, 2).bits, 0b00011);  // "11000": first bit read in bit 0
  EXPECT_EQ(CodewordOf(1, 2).length, 5);
}

TEST(ValueTree, OneBitCodewordLoadsAWordOnlyWhenNoBitIsBuffered) {
  ValueTree tree{1, {}};
  std::iota(tree.order, tree.order + 16, 0);
  std::vector<uint8_t> bytes(8, 0);
  BitReader reader;
  StartBitReader(&reader, bytes.data(), bytes.data() + 8);
  EXPECT_EQ(DecodeSymbol(reader, tree), 0u);  // codeword "0"
  EXPECT_EQ(reader.next, bytes.data() + 4);
  EXPECT_EQ(reader.count, 31u);
  // The first symbol loaded 32 bits and used one. Reading 15 twice leaves a single bit, which is
  // enough for this codeword, so the next symbol must not load the second word.
  ReadBits(reader, 15);
  ReadBits(reader, 15);
  ASSERT_EQ(reader.count, 1u);
  EXPECT_EQ(DecodeSymbol(reader, tree), 0u);
  EXPECT_EQ(reader.next, bytes.data() + 4);
  EXPECT_EQ(reader.count, 0u);
}

}  // namespace
}  // namespace vexa
