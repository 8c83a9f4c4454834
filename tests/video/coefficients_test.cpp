/*
 * Checks the readers of transform coefficients and of residue blocks, bit by bit on small
 * hand-made blocks and then on random blocks from the matching writers. Both readers go through
 * passes of falling magnitude, over groups that open into quads and quads that leave singles for
 * later. Each test puts its bits into a BitWriter, wraps them in Bits and reads from there. Where
 * the reading stops is checked as well, by the bits consumed or by a marker behind the block.
 */
#include "video/coefficients.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "encoder/coefficient_writer.h"

namespace vexa {
namespace {

struct Bits {
  std::vector<uint8_t> bytes;
  BitReader reader;
  // The zero words let the reader load ahead without leaving the data, and serve as zero bits to a
  // block written only in part. The resize has to come before StartBitReader, which is given
  // pointers into bytes.
  explicit Bits(const BitWriter& out, size_t extraZeroWords = 8) : bytes(out.Bytes()) {
    bytes.resize(bytes.size() + 4 * extraZeroWords);
    StartBitReader(&reader, bytes.data(), bytes.data() + bytes.size());
  }
  uint32_t consumed() const {
    return static_cast<uint32_t>(reader.next - bytes.data()) * 8 - reader.count;
  }
};

void Put(BitWriter& out, std::initializer_list<uint32_t> bits) {
  for (const uint32_t bit : bits) out.WriteBit(bit);
}

TEST(Coefficients, NoPassesLeaveTheDcAlone) {
  BitWriter out;
  out.WriteBits(0, 4);
  Bits in(out);
  int16_t block[64] = {77};
  ReadCoefficients(in.reader, block);
  // The DC does not come from these bits: the caller puts it in the block, and the reader leaves
  // it as it is.
  EXPECT_EQ(block[0], 77);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(block[i], 0);
  EXPECT_EQ(in.consumed(), 4u);
}

// With a single pass the magnitude is 1, so a significant coefficient needs only its sign bit,
// where 1 means negative.
TEST(Coefficients, OnePassGivesPlusOrMinusOneWithoutMagnitudeBits) {
  BitWriter out;
  out.WriteBits(1, 4);
  Put(out, {0, 0, 0});        // the three groups
  Put(out, {1, 1, 0, 1, 0});  // single 1: negative; single 2: no; single 3: positive
  Bits in(out);
  int16_t block[64] = {};
  ReadCoefficients(in.reader, block);
  EXPECT_EQ(block[1], -1);
  EXPECT_EQ(block[kCodedOrder[3]], 1);
  EXPECT_EQ(block[kCodedOrder[2]], 0);
  EXPECT_EQ(in.consumed(), 4u + 3 + 5);
}

// In a quad, a 0 means that the coefficient is coded here and its sign follows; a 1 makes it a
// single. An opened group 4 stays in the list as the split 8..23 and is met again in the same
// pass. That one opens too, reads quad 8 on the spot and appends the other three behind the
// singles, which fixes the order of the bits below.
TEST(Coefficients, AnOpenedGroupIsExaminedAgainAsSplit) {
  BitWriter out;
  out.WriteBits(1, 4);
  Put(out, {1});                 // group 4 opens
  Put(out, {0, 0, 1, 1, 1});     // quad 4..7: 4 is +1, 5..7 become singles
  Put(out, {1});                 // split 8..23: quad 8 and appended quads 12, 16, 20
  Put(out, {0});                 // quad 8 at once: nothing
  Put(out, {0, 0, 0, 0, 0});     // groups 24 and 44, singles 1..3
  Put(out, {0});                 // quad 12
  Put(out, {1, 0, 1, 1, 1, 1});  // quad 16: 16 is -1
  Put(out, {0});                 // quad 20; the new singles wait for the next pass
  Bits in(out);
  int16_t block[64] = {};
  ReadCoefficients(in.reader, block);
  EXPECT_EQ(block[kCodedOrder[4]], 1);
  EXPECT_EQ(block[kCodedOrder[16]], -1);
  int nonZero = 0;
  for (int i = 1; i < 64; ++i) nonZero += block[i] != 0;
  EXPECT_EQ(nonZero, 2);
  EXPECT_EQ(in.consumed(), out.bitCount());
}

TEST(Coefficients, ReadWhatTheWriterWrote) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 400; ++trial) {
    int16_t block[64] = {static_cast<int16_t>(trial)};
    const int count = static_cast<int>(random() % 64);
    const int range = 1 << (random() % 16);
    for (int i = 0; i < count; ++i) {
      // A range of 1 gives 0 or 1, larger ones reach further on both sides of zero. Positions
      // start at 1 to spare the DC and may be drawn twice, the later value then standing.
      block[1 + random() % 63] =
          static_cast<int16_t>(static_cast<int>(random() % (2 * range)) - range + 1);
    }
    BitWriter out;
    ASSERT_TRUE(WriteCoefficients(out, block));
    out.WriteBits(0x5, 3);  // what follows the block
    Bits in(out);
    int16_t read[64] = {static_cast<int16_t>(trial)};
    ReadCoefficients(in.reader, read);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(read[i], block[i]) << trial << " " << i;
    // The marker reads back only if the block ended at its exact last bit.
    EXPECT_EQ(ReadBits(in.reader, 3), 0x5u);
  }
}

// The limit is one less than the events allowed: 0 still lets one through. The first magnitude is
// 1 << 2 = 4, and the ones behind the event must stay unread.
TEST(Residue, LimitZeroStopsAfterTheFirstEvent) {
  BitWriter out;
  out.WriteBits(2, 3);  // magnitude 4
  Put(out, {1, 0, 0});  // group 4 opens, position 4 is significant, positive
  out.WriteBits(0x7FFF, 15);
  Bits in(out);
  int8_t residue[64];
  ReadResidue(in.reader, residue, 0);
  EXPECT_EQ(residue[4], 4);
  EXPECT_EQ(in.consumed(), 6u);
}

// Limit 1 allows two events. If the refinement bit of 0 counted as one, reading would stop before
// single 3 and leave it at 0.
TEST(Residue, RefinementBitsOfZeroAreNoEvents) {
  BitWriter out;
  out.WriteBits(1, 3);                    // magnitudes 2, then 1
  Put(out, {0, 0, 0, 1, 0, 0, 1, 1, 1});  // groups; quad 0: 0 is +2, 1..3 wait
  Put(out, {0});                          // refinement of 0: no event
  Put(out, {1, 1});                       // single 3 (the last one put first): -1, the second event
  out.WriteBits(0x7FFF, 15);
  Bits in(out);
  int8_t residue[64];
  ReadResidue(in.reader, residue, 1);
  EXPECT_EQ(residue[0], 2);
  EXPECT_EQ(residue[3], -1);
  EXPECT_EQ(residue[1], 0);
  EXPECT_EQ(in.consumed(), 3u + 9 + 1 + 2);
}

// 1 << 7 does not fit a signed byte and becomes -128, whose negation is -128 again, so both signs
// store the same value. Halved for the next pass it is -64. The later passes read the zero padding
// and change nothing.
TEST(Residue, TopMagnitudeOfSevenIsMinus128ThenMinus64) {
  BitWriter out;
  out.WriteBits(7, 3);
  Put(out, {0, 0, 0, 1, 0, 1, 0, 0, 1, 1});  // quad 0: 0 negative, 1 positive: both -128
  Put(out, {1, 0});                          // refinement with m = -64: 0 moves, 1 does not
  Bits in(out);
  int8_t residue[64];
  ReadResidue(in.reader, residue, 127);
  EXPECT_EQ(residue[0], -64);  // -128 - (-64)
  EXPECT_EQ(residue[1], -128);
  // The array was not initialised, so these zeros show that the reader clears the block itself.
  for (int p = 2; p < 64; ++p) EXPECT_EQ(residue[p], 0);
}

TEST(Residue, ReadWhatTheWriterWrote) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 400; ++trial) {
    int8_t residue[64] = {};
    const int count = static_cast<int>(random() % 24);
    const int range = 1 << (random() % 8);
    for (int i = 0; i < count; ++i) {
      residue[random() % 64] =
          static_cast<int8_t>(static_cast<int>(random() % (2 * range - 1)) - range + 1);
    }
    BitWriter out;
    if (!WriteResidueBlock(out, residue)) continue;  // more than 128 events
    out.WriteBits(0x3, 2);
    Bits in(out);
    // The writer puts the event limit in front of the block in 7 bits. Its top value of 127 stands
    // for 128 events, which is why blocks with more are passed over above.
    const uint32_t limit = ReadBits(in.reader, 7);
    int8_t read[64];
    ReadResidue(in.reader, read, limit);
    // The residue reader stores by coded position, while the writer takes the block in its natural
    // order, hence the mapping on one side only.
    for (int p = 0; p < 64; ++p) ASSERT_EQ(read[p], residue[kCodedOrder[p]]) << trial << " " << p;
    EXPECT_EQ(ReadBits(in.reader, 2), 0x3u);
  }
}

}  // namespace
}  // namespace vexa
