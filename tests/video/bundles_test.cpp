/*
 * Checks how bundles are sized and how a refill turns bits into values, first against hand-made
 * bits and then against the chunk writer. A test builds a OneBundle, writes a count and its codes
 * to out, calls Refill and then looks at Values and consumed. Refill has to come before those two,
 * because it sets up the reader and the range of values they use. The bits consumed matter as much
 * as the values: in a plane the next bundle's count starts where this chunk ends, so one bit too
 * many would spoil what follows.
 */
#include "video/bundles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "encoder/chunk_writer.h"
#include "format/movie_flags.h"

namespace vexa {
namespace {

// Bundles of the same plane differ: a width of 200 gives 10 bits for block types, 11 for run
// lengths and 12 for colours. The tests below write their counts by hand in these widths, so a
// change here shifts the bits after the count.
TEST(Bundles, CountWidthsFollowThePlaneWidth) {
  struct Case {
    uint32_t width;
    BundleId id;
    uint32_t bits;
  } cases[] = {
      {200, kBlockTypes, 10},  {200, kPatternRows, 10},    {200, kRunLengths, 11},
      {200, kColours, 12},     {200, kScaledSubtypes, 10}, {104, kOffsetsX, 10},
      {104, kPatternRows, 10}, {104, kRunLengths, 11},     {104, kColours, 11},
      {8, kScaledSubtypes, 9}, {8, kDcIntra, 10},          {1u << 20, kColours, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BundleCountWidth(c.id, c.width), c.bits) << c.width << " " << c.id;
  }
}

TEST(Bundles, BufferSizesFollowLumaStride) {
  const uint32_t expected[kBundleCount] = {540, 528, 2176, 720, 540, 540, 1076, 1076, 1760};
  for (uint32_t id = 0; id < kBundleCount; ++id) {
    EXPECT_EQ(BundleBufferBytes(static_cast<BundleId>(id), 208), expected[id]) << id;
  }
  // Capacity is counted in values, not bytes: a DC value takes two bytes, so 1076 bytes hold 538.
  EXPECT_EQ(BundleCapacity(kDcInter, 208), 538u);
}

// One bundle refilled from hand-made bits; the others are finished.
struct OneBundle {
  // Stride 208 is the default width of 200 rounded up to a multiple of 16. The bundles in set
  // point into this storage, so it has to outlive their use.
  BundleStorage storage{208};
  BundleSet set;
  BitWriter out;
  std::vector<uint8_t> bytes;
  BitReader reader;
  BundleId id;

  OneBundle(BundleId which, uint32_t width = 200, uint32_t flags = 0) : id(which) {
    StartBundles(&set, storage.buffers(), width, flags);
    ValueTree identity{0, {}};
    std::iota(identity.order, identity.order + 16, 0);
    // Keeps the buffer, capacity and count width that StartBundles chose and resets the rest: no
    // values, finished, and a tree of code 0 in the order 0 to 15, so that four written bits read
    // back as their own value. No count is read for a finished bundle, which leaves the chosen one
    // alone with the bits.
    for (Bundle& b : set.bundle) b = {b.bytes, 0, 0, b.capacity, b.countWidth, true, identity};
    for (ValueTree& tree : set.highNibbleTrees) tree = identity;
    set.bundle[id].finished = false;
  }
  // Refills twice: from the bits as written, where the reads meet the end of the data, and with
  // room to spare after them, which reading takes another way; both must read the same.
  bool Refill() {
    bytes = out.Bytes();
    std::vector<uint8_t> roomy = bytes;
    roomy.resize(bytes.size() + 4096);
    bytes.resize(bytes.size() + 8);
    BundleStorage roomyStorage{208};
    // Copied before either refill, so both start from the same trees and previous high nibble. The
    // copy still points into the first storage; without the loop below, both refills would store
    // to the same buffers and the comparison would hold a buffer against itself.
    BundleSet roomySet = set;
    for (uint32_t i = 0; i < kBundleCount; ++i) {
      roomySet.bundle[i].bytes = static_cast<uint8_t*>(roomyStorage.buffers().buffers[i]);
    }
    BitReader roomyReader;
    StartBitReader(&roomyReader, roomy.data(), roomy.data() + roomy.size());
    const bool roomyResult = RefillBundles(&roomySet, roomyReader);
    StartBitReader(&reader, bytes.data(), bytes.data() + bytes.size());
    const bool result = RefillBundles(&set, reader);
    EXPECT_EQ(roomyResult, result);
    EXPECT_EQ(roomyReader.next - roomy.data(), reader.next - bytes.data());
    EXPECT_EQ(roomyReader.count, reader.count);
    EXPECT_EQ(roomyReader.buffer, reader.buffer);
    EXPECT_EQ(roomySet.previousHighNibble, set.previousHighNibble);
    const Bundle &a = roomySet.bundle[id], &b = set.bundle[id];
    EXPECT_EQ(a.read, b.read);
    EXPECT_EQ(a.end, b.end);
    // When a chunk is refused, the results, readers and positions still have to agree, but the
    // stored values are not compared.
    if (result) {
      const uint32_t width = id == kDcIntra || id == kDcInter ? 2 : 1;
      EXPECT_EQ(0, std::memcmp(a.bytes, b.bytes, width * b.end));
    }
    return result;
  }
  // The reader loads ahead: next is past the bytes already loaded and count is how many of their
  // bits are still unused. With 4 bytes loaded and 17 bits left, 32 - 17 = 15 bits were consumed.
  uint32_t consumed() const {
    return static_cast<uint32_t>(reader.next - bytes.data()) * 8 - reader.count;
  }
  // The bundle decides the sign of its stored values: a byte 0xFF is 255 as a colour but -1 as an
  // offset, and a 16-bit word is unsigned for intra DC but signed for inter DC.
  std::vector<int32_t> Values() const {
    const Bundle& b = set.bundle[id];
    std::vector<int32_t> values;
    for (uint32_t i = b.read; i < b.end; ++i) {
      if (id == kDcIntra)
        values.push_back(b.Words()[i]);
      else if (id == kDcInter)
        values.push_back(static_cast<int16_t>(b.Words()[i]));
      else if (id == kOffsetsX || id == kOffsetsY)
        values.push_back(static_cast<int8_t>(b.bytes[i]));
      else
        values.push_back(b.bytes[i]);
    }
    return values;
  }
};

// A set bit after the count marks a fill: one value stands for the whole chunk, so 25 types cost
// only 15 bits.
TEST(Bundles, TypeFillStoresOneValueCountTimes) {
  OneBundle one(kBlockTypes);
  one.out.WriteBits(25, 10);
  one.out.WriteBit(1);
  one.out.WriteBits(6, 4);
  ASSERT_TRUE(one.Refill());
  EXPECT_EQ(one.Values(), std::vector<int32_t>(25, 6));
  EXPECT_EQ(one.consumed(), 10u + 1 + 4);
}

TEST(Bundles, TypeRepeatsRepeatTheLastValueWhichStartsAtZero) {
  OneBundle one(kBlockTypes);
  // Codes 12 to 15 repeat the last value 4, 8, 12 and 32 times, and the count includes the
  // repeated values: 4 + 1 + 8 + 1 + 12 + 32 = 58. The opening 12 has no value before it and gives
  // four zeros; the last two codes add 12 + 32 = 44 nines.
  one.out.WriteBits(4 + 1 + 8 + 1 + 12 + 32, 10);
  one.out.WriteBit(0);
  for (uint32_t s : {12, 3, 13, 9, 14, 15}) one.out.WriteBits(s, 4);  // code 0: 4 bits each
  ASSERT_TRUE(one.Refill());
  std::vector<int32_t> expected(4, 0);
  expected.push_back(3);
  expected.insert(expected.end(), 8, 3);
  expected.push_back(9);
  expected.insert(expected.end(), 44, 9);
  EXPECT_EQ(one.Values(), expected);
}

TEST(Bundles, RepeatsFillAChunkToTheEndOfItsBuffer) {
  OneBundle one(kBlockTypes);
  const uint32_t capacity = one.set.bundle[kBlockTypes].capacity;
  one.out.WriteBits(capacity, 10);
  one.out.WriteBit(0);
  one.out.WriteBits(7, 4);
  // Fills the chunk exactly. For a capacity of 540, the single 7 leaves 539: 16 repeats of 32 make
  // 512, 6 repeats of 4 make 24, and three plain 2s take the rest. The last repeat thus ends three
  // bytes before the end, where a store wider than its run would spill over.
  for (uint32_t i = 0; i < (capacity - 1) / 32; ++i) one.out.WriteBits(15, 4);
  for (uint32_t i = 0; i < (capacity - 1) % 32 / 4; ++i) one.out.WriteBits(12, 4);
  for (uint32_t i = 0; i < (capacity - 1) % 4; ++i) one.out.WriteBits(2, 4);
  // The storage's next buffer follows this one: nothing may be stored into it.
  uint8_t* const next = one.set.bundle[kScaledSubtypes].bytes;
  ASSERT_EQ(next, one.set.bundle[kBlockTypes].bytes + capacity);
  // The neighbouring bundle is finished, so the refill has no reason to write there and a changed
  // marker can only come from an overrun. The assertion above makes sure that the two buffers
  // really touch.
  std::memset(next, 0xAB, 32);
  ASSERT_TRUE(one.Refill());
  std::vector<int32_t> expected(capacity - (capacity - 1) % 4, 7);
  expected.resize(capacity, 2);
  EXPECT_EQ(one.Values(), expected);
  EXPECT_EQ(std::vector<uint8_t>(next, next + 32), std::vector<uint8_t>(32, 0xAB));
}

TEST(Bundles, BrokenChunksAreRefused) {
  // A repeat of 4 does not fit a chunk of 3 values; it is refused, not shortened.
  OneBundle repeatPastCount(kBlockTypes);
  repeatPastCount.out.WriteBits(3, 10);
  repeatPastCount.out.WriteBit(0);
  repeatPastCount.out.WriteBits(12, 4);
  EXPECT_FALSE(repeatPastCount.Refill());

  // One value more than the 540 that the buffer holds. The 10-bit count can express it, so the
  // refill has to check the count against the capacity.
  OneBundle aboveCapacity(kBlockTypes);
  aboveCapacity.out.WriteBits(541, 10);
  EXPECT_FALSE(aboveCapacity.Refill());
}

TEST(Bundles, CountZeroFinishesTheBundleForThePlane) {
  OneBundle one(kRunLengths);
  one.out.WriteBits(0, 11);
  // All ones after the zero count: a refill that went on to read another count would take these
  // bits, and consumed would exceed 11.
  one.out.WriteBits(0x7FF, 11);
  ASSERT_TRUE(one.Refill());
  EXPECT_TRUE(one.set.bundle[kRunLengths].finished);
  EXPECT_EQ(one.set.bundle[kRunLengths].Available(), 0u);
  EXPECT_TRUE(RefillBundles(&one.set, one.reader));  // reads no further count
  EXPECT_EQ(one.consumed(), 11u);
}

TEST(Bundles, OlderRevisionsStoreColoursAsSignAndMagnitudeAround128) {
  // In the older coding the top bit is the sign and the low seven bits the distance from 128: 0x80
  // and 0x00 both give 128, 0x7F gives 128 + 127 = 255, 0xFF gives 128 - 127 = 1 and 0x12 gives
  // 128 + 18 = 146.
  const uint32_t coded[] = {0x80, 0x00, 0x7F, 0xFF, 0x12};
  for (const bool older : {false, true}) {
    OneBundle one(kColours, 200, older ? MOVIE_REV_BEFORE_I : 0);
    one.out.WriteBits(5, 12);
    one.out.WriteBit(0);
    for (uint32_t v : coded) {
      one.out.WriteBits(v >> 4, 4);
      one.out.WriteBits(v & 15, 4);
    }
    ASSERT_TRUE(one.Refill());
    const std::vector<int32_t> expected = older ? std::vector<int32_t>{128, 128, 255, 1, 146}
                                                : std::vector<int32_t>{0x80, 0, 0x7F, 0xFF, 0x12};
    EXPECT_EQ(one.Values(), expected);
  }
}

TEST(Bundles, ColoursChooseTheHighNibbleTreeByThePreviousHighNibble) {
  OneBundle one(kColours);
  ValueTree reversed{0, {}};
  for (int i = 0; i < 16; ++i) reversed.order[i] = static_cast<uint8_t>(15 - i);
  one.set.highNibbleTrees[3] = reversed;
  one.out.WriteBits(2, 12);
  one.out.WriteBit(0);
  one.out.WriteBits(3, 4);  // high 3 (tree 0), low 1
  one.out.WriteBits(1, 4);
  one.out.WriteBits(2, 4);  // tree 3 maps position 2 to 13
  one.out.WriteBits(4, 4);
  ASSERT_TRUE(one.Refill());
  EXPECT_EQ(one.Values(), (std::vector<int32_t>{0x31, 0xD4}));
  // What is remembered is the decoded nibble, 13, and not the position 2 that was read; the next
  // colour's tree depends on it.
  EXPECT_EQ(one.set.previousHighNibble, 13u);
}

TEST(Bundles, OffsetFillOfZeroReadsNoSign) {
  OneBundle one(kOffsetsY);
  one.out.WriteBits(7, 10);
  one.out.WriteBit(1);
  one.out.WriteBits(0, 4);
  // A sign wrongly read would not show in the values, since -0 is 0. Only the consumed count, 10 +
  // 1 + 4 = 15, tells.
  one.out.WriteBits(0x3FF, 10);
  ASSERT_TRUE(one.Refill());
  EXPECT_EQ(one.Values(), std::vector<int32_t>(7, 0));
  EXPECT_EQ(one.consumed(), 15u);
}

TEST(Bundles, DcChunks) {
  OneBundle single(kDcIntra);
  // DC chunks have no fill bit: the count is followed at once by the first value, 11 bits for
  // intra. A lone value has no group after it, so the chunk ends at 10 + 11 = 21 bits.
  single.out.WriteBits(1, 10);
  single.out.WriteBits(2044, 11);
  ASSERT_TRUE(single.Refill());
  EXPECT_EQ(single.Values(), std::vector<int32_t>{2044});
  EXPECT_EQ(single.consumed(), 21u);

  OneBundle wide(kDcIntra);  // group width 15, every step 0: no sign bits
  wide.out.WriteBits(4, 10);
  wide.out.WriteBits(100, 11);
  wide.out.WriteBits(15, 4);
  wide.out.WriteZeros(15 * 3);
  ASSERT_TRUE(wide.Refill());
  EXPECT_EQ(wide.Values(), std::vector<int32_t>(4, 100));
  EXPECT_EQ(wide.consumed(), 10u + 11 + 4 + 45);

  OneBundle inter(kDcInter);  // first value 0 has no sign; a group of width 0 repeats it
  // Ten values are the first one, a group of eight and a group of one. The second group has width
  // 2 and holds the step 3 with its sign bit set, so the last value is 0 - 3 = -3.
  inter.out.WriteBits(10, 10);
  inter.out.WriteBits(0, 10);
  inter.out.WriteBits(0, 4);
  inter.out.WriteBits(2, 4);
  inter.out.WriteBits(3, 2);
  inter.out.WriteBit(1);
  ASSERT_TRUE(inter.Refill());
  EXPECT_EQ(inter.Values(), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, -3}));
  EXPECT_EQ(inter.consumed(), 10u + 10 + 4 + 4 + 3);
}

TEST(Bundles, DcStepsWrapAtSixteenBits) {
  OneBundle one(kDcIntra);
  one.out.WriteBits(3, 10);
  one.out.WriteBits(2000, 11);
  one.out.WriteBits(15, 4);
  one.out.WriteBits(32767, 15);
  one.out.WriteBit(0);
  one.out.WriteBits(32767, 15);
  one.out.WriteBit(0);
  ASSERT_TRUE(one.Refill());
  // 2000 + 32767 = 34767 still fits an unsigned word; adding 32767 again gives 67534, less 65536
  // is 1998.
  EXPECT_EQ(one.Values(), (std::vector<int32_t>{2000, 34767, 1998}));
}

// Every bundle's chunks, written by the chunk writer with random trees and values, read back.
TEST(Bundles, ReadWhatTheChunkWriterWrote) {
  std::mt19937 random(3);
  for (const uint32_t flags : {0u, MOVIE_REV_BEFORE_I}) {
    for (uint32_t id = 0; id < kBundleCount; ++id) {
      for (int trial = 0; trial < 20; ++trial) {
        OneBundle one(static_cast<BundleId>(id), 200, flags);
        ChunkCoder coder = StartChunkCoder(200, flags);
        for (uint32_t t = 0; t < kBundleCount; ++t) {
          ValueTree tree{static_cast<uint8_t>(random() % 16), {}};
          std::iota(tree.order, tree.order + 16, 0);
          if (tree.code != 0) std::shuffle(tree.order, tree.order + 16, random);
          // Writer and reader need the same tree for each bundle, since a chunk does not carry its
          // tree.
          coder.trees[t] = one.set.bundle[t].tree = tree;
        }
        const size_t n = 1 + random() % 300;
        std::vector<int32_t> values(n);
        const int32_t fill = static_cast<int32_t>(random() % 10);
        for (int32_t& v : values) {
          // Every fourth trial repeats one value throughout, which random values would hardly do,
          // so that chunks of equal values are covered too.
          if (trial % 4 == 0) {
            v = fill;
            continue;
          }
          switch (id) {
            case kBlockTypes:
            case kScaledSubtypes:
              // Types stay below 12 because 12 to 15 are the repeat codes. The frequent zeros make
              // runs likely.
              v = random() % 3 == 0 ? 0 : static_cast<int32_t>(random() % 12);
              break;
            case kColours:
              // Starts at 1 because the older sign and magnitude coding reaches no lower than 128
              // - 127 = 1.
              v = static_cast<int32_t>(1 + random() % 255);
              break;
            case kPatternRows:
              v = static_cast<int32_t>(random() % 256);
              break;
            case kOffsetsX:
            case kOffsetsY:
              // The remainder is made signed before 15 is taken off, as the generator's numbers
              // are unsigned. The result is -15 to 15, a 4-bit magnitude with a sign.
              v = static_cast<int32_t>(random() % 31) - 15;
              break;
            case kDcIntra:
              v = static_cast<int32_t>(random() % 2048);
              break;
            case kDcInter:
              // From -1023 to 1023: the first value of an inter chunk has a 10-bit magnitude and a
              // separate sign.
              v = static_cast<int32_t>(random() % 2047) - 1023;
              break;
            default:
              v = static_cast<int32_t>(random() % 16);
          }
        }
        ASSERT_TRUE(WriteChunk(one.out, coder, static_cast<BundleId>(id), values));
        ASSERT_TRUE(one.Refill());
        EXPECT_EQ(one.Values(), values) << "bundle " << id;
        EXPECT_EQ(one.consumed(), one.out.bitCount());
      }
    }
  }
}

}  // namespace
}  // namespace vexa
