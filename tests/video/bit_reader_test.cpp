/*
 * Checks how a bit reader hands out fields from 32-bit little-endian words, first on hand-made
 * bytes and then on what BitWriter produces. Words starts a reader over its own bytes; the tests
 * then follow two numbers, the bits still buffered and the bytes already loaded. Together they
 * show when a word is fetched, which a correct value alone would not.
 */
#include "video/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "encoder/bit_writer.h"

namespace vexa {
namespace {

// The reader points into bytes, and the reader of a copied Words would still point into the vector
// of the original.
struct Words {
  std::vector<uint8_t> bytes;
  BitReader reader;
  explicit Words(std::vector<uint8_t> b) : bytes(std::move(b)) {
    StartBitReader(&reader, bytes.data(), bytes.data() + bytes.size());
  }
  size_t loaded() const { return static_cast<size_t>(reader.next - bytes.data()); }
};

TEST(BitReader, ReadsWordsFromTheLowestBitUp) {
  // The first word is 0x8000C35A: bits 0 to 3 give 0xA, bits 4 to 11 give 0x35 and bits 12 to 26
  // give 0x000C.
  Words w({0x5A, 0xC3, 0x00, 0x80, 0xFF, 0x01, 0x00, 0x00});
  EXPECT_EQ(ReadBits(w.reader, 4), 0xAu);
  EXPECT_EQ(w.reader.count, 28u);
  EXPECT_EQ(ReadBits(w.reader, 8), 0x35u);
  EXPECT_EQ(ReadBits(w.reader, 15), 0x000Cu);
  EXPECT_EQ(w.loaded(), 4u);
  // The first word's top five bits, then four of the next word.
  EXPECT_EQ(ReadBits(w.reader, 9), 0x1F0u);
  EXPECT_EQ(w.loaded(), 8u);
  EXPECT_EQ(w.reader.count, 28u);
  EXPECT_EQ(ReadBits(w.reader, 5), 0x1Fu);
  EXPECT_FALSE(w.reader.overrun);
}

TEST(BitReader, FourBitsWithThreeBufferedTakeOneFromTheNextWord) {
  Words w({0x07, 0, 0, 0, 0x01, 0, 0, 0});
  ReadBits(w.reader, 15);
  ReadBits(w.reader, 14);
  ASSERT_EQ(w.reader.count, 3u);
  EXPECT_EQ(ReadBits(w.reader, 4), 0x8u);  // bits 29..31 of the first word are 0, then a 1
  EXPECT_EQ(w.reader.count, 31u);
  EXPECT_EQ(w.loaded(), 8u);
}

TEST(BitReader, PeekLooksAtTheNextWordWithoutLoadingIt) {
  Words w({0x01, 0, 0, 0x80, 0x7F, 0, 0, 0});
  ReadBits(w.reader, 15);
  ReadBits(w.reader, 15);
  ReadBits(w.reader, 1);
  ASSERT_EQ(w.reader.count, 1u);
  EXPECT_EQ(PeekBits(w.reader, 7), 0x7Fu);  // the buffered 1, then six bits of the next word
  EXPECT_EQ(w.loaded(), 4u);
  SkipBits(w.reader, 1);
  EXPECT_EQ(w.loaded(), 4u);
  EXPECT_EQ(w.reader.count, 0u);
}

TEST(BitReader, ReadsPastTheEndGiveZerosAndAreNoted) {
  Words w({0xFF, 0xFF, 0xFF, 0xFF, 0xAB, 0xCD});  // a partial word is never loaded
  EXPECT_EQ(ReadBits(w.reader, 15), 0x7FFFu);
  EXPECT_EQ(ReadBits(w.reader, 15), 0x7FFFu);
  // 30 of 32 bits are gone, so two ones remain and zeros fill the other five. Peeking does not
  // count as an overrun, but reading does.
  EXPECT_EQ(PeekBits(w.reader, 7), 0x3u);
  EXPECT_FALSE(w.reader.overrun);
  EXPECT_EQ(ReadBits(w.reader, 7), 0x3u);
  EXPECT_TRUE(w.reader.overrun);
  EXPECT_EQ(w.loaded(), 4u);
}

TEST(BitReader, ReadsWhatTheWriterWrote) {
  BitWriter out;
  std::vector<std::pair<uint32_t, uint32_t>> fields;
  uint32_t seed = 12345;
  for (int i = 0; i < 500; ++i) {
    seed = seed * 1103515245 + 12345;
    const uint32_t n = 1 + (seed >> 16) % 15;
    const uint32_t value = (seed >> 3) & ((1u << n) - 1);
    fields.push_back({value, n});
    out.WriteBits(value, n);
  }
  Words w(out.Bytes());
  // The writer pads to whole words: 33 bits would take 8 bytes.
  EXPECT_EQ(w.bytes.size(), (out.bitCount() + 31) / 32 * 4);
  for (const auto& [value, n] : fields) ASSERT_EQ(ReadBits(w.reader, n), value);
  EXPECT_EQ(w.loaded(), w.bytes.size());
  EXPECT_FALSE(w.reader.overrun);
}

}  // namespace
}  // namespace vexa
