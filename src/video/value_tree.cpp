/*
 * Expands sixteen prefix codes, written as text, into tables during compilation, and reads the
 * symbol orders that go with them. ParseCodewords turns the text into bits and lengths, and
 * BuildLookupTables spreads those over direct lookup tables, which the header's DecodeSymbol
 * indexes with kCodeMaxBits upcoming bits. ReadValueTree picks a code from the stream and fills
 * the order that maps code positions to symbols, using MergeLists when the order is sent as
 * merges.
 */
#include "video/value_tree.h"

#include <array>
#include <cstring>
#include <string_view>

namespace vexa {

namespace {

// Codewords of positions 0..15, leftmost bit read first.
constexpr std::string_view kCodeText[kCodeCount] = {
    "0000 1000 0100 1100 0010 1010 0110 1110 0001 1001 0101 1101 0011 1011 0111 1111",
    "0 1000 11000 10100 11100 10010 11010 10110 11110 11001 10101 11101 10011 11011 10111 11111",
    "00 01 1000 1001 10100 10101 10110 10111 11000 11001 11010 11011 11100 11101 11110 11111",
    "00 010 011 1000 1001 1010 10110 10111 11000 11001 11010 11011 11100 11101 11110 11111",
    "000 001 010 011 1000 1001 1010 1011 11000 11001 11010 11011 11100 11101 11110 11111",
    "000 001 0100 0101 0110 0111 1000 1001 1010 1011 1100 1101 11100 11101 11110 11111",
    "00 0100 0101 0110 0111 1000 1001 1010 1011 1100 11010 11011 11100 11101 11110 11111",
    "0 100 101 11000 11001 11010 110110 110111 111000 111001 111010 111011 111100 111101 "
    "111110 111111",
    "0 10 11000 11001 110100 110101 110110 110111 111000 111001 111010 111011 111100 111101 "
    "111110 111111",
    "0 100 1010 1011 11000 11001 11010 11011 111000 111001 111010 111011 111100 111101 111110 "
    "111111",
    "00 01 100 1010 1011 11000 11001 11010 11011 11100 111010 111011 111100 111101 111110 111111",
    "0 1000 1001 1010 1011 11000 11001 11010 11011 11100 111010 111011 111100 111101 111110 "
    "111111",
    "00 01 10 11000 11001 11010 110110 110111 111000 111001 111010 111011 111100 111101 111110 "
    "111111",
    "0 100 101 110 111000 111001 111010 111011 1111000 1111001 1111010 1111011 1111100 1111101 "
    "1111110 1111111",
    "0 100 101 110 11100 111010 1110110 1110111 1111000 1111001 1111010 1111011 1111100 1111101 "
    "1111110 1111111",
    "00 01 100 101 110 111000 111001 111010 111011 111100 1111010 1111011 1111100 1111101 "
    "1111110 1111111",
};

using CodewordTable = std::array<std::array<Codeword, 16>, kCodeCount>;

// A space stores the finished codeword and moves to the next position, so the text needs exactly
// one space between codewords, also where a string is split over two source lines.
constexpr CodewordTable ParseCodewords() {
  CodewordTable table{};
  for (uint32_t code = 0; code < kCodeCount; ++code) {
    uint32_t position = 0;
    Codeword word{0, 0};
    for (const char c : kCodeText[code]) {
      if (c == ' ') {
        table[code][position++] = word;
        word = {0, 0};
      } else {
        // The first character lands in bit 0, matching the order bits are read: "110" becomes bits
        // 3, length 3.
        word.bits = static_cast<uint8_t>(word.bits | (c - '0') << word.length);
        ++word.length;
      }
    }
    // No space follows the last codeword, so it is stored here.
    table[code][position] = word;
  }
  return table;
}

constexpr CodewordTable kCodewords = ParseCodewords();

using LookupTables = std::array<std::array<uint8_t, 128>, kCodeCount>;

// A codeword shorter than the code's longest fills one entry for every value of the bits after it.
// In code 1 (longest 5), "0" fills the 16 even indexes with 0x10, and "1000" fills indexes 1 and
// 17 with 0x41. Shorter codes leave the rest of their 128 entries zero.
constexpr LookupTables BuildLookupTables() {
  LookupTables tables{};
  for (uint32_t code = 0; code < kCodeCount; ++code) {
    uint32_t max = 0;
    for (const Codeword& word : kCodewords[code]) max = word.length > max ? word.length : max;
    for (uint32_t position = 0; position < 16; ++position) {
      const Codeword& word = kCodewords[code][position];
      for (uint32_t high = 0; high < 1u << (max - word.length); ++high) {
        tables[code][word.bits | high << word.length] =
            static_cast<uint8_t>(word.length << 4 | position);
      }
    }
  }
  return tables;
}

constexpr LookupTables kLookup = BuildLookupTables();

}  // namespace

// Must agree with the longest codewords in kCodeText: a larger number would let DecodeSymbol index
// zero entries, which consume no bits.
const uint8_t kCodeMaxBits[kCodeCount] = {4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7};

const uint8_t* const kCodeTables[kCodeCount] = {
    kLookup[0].data(),  kLookup[1].data(),  kLookup[2].data(),  kLookup[3].data(),
    kLookup[4].data(),  kLookup[5].data(),  kLookup[6].data(),  kLookup[7].data(),
    kLookup[8].data(),  kLookup[9].data(),  kLookup[10].data(), kLookup[11].data(),
    kLookup[12].data(), kLookup[13].data(), kLookup[14].data(), kLookup[15].data(),
};

const Codeword& CodewordOf(uint32_t code, uint32_t position) {
  return kCodewords[code][position];
}

// A bit is read only while both lists have entries left, so a merge costs between count and 2 *
// count - 1 bits. With a = 0 1 and b = 2 3, the bits 1 1 give 2 3 0 1.
void MergeLists(BitReader& reader, const uint8_t* a, const uint8_t* b, uint32_t count,
                uint8_t* out) {
  uint32_t i = 0, j = 0;
  while (i < count && j < count) *out++ = ReadBit(reader) ? b[j++] : a[i++];
  while (i < count) *out++ = a[i++];
  while (j < count) *out++ = b[j++];
}

// Code 0 is followed by no further bits and gets the identity order. Other codes have one more bit
// that selects merges (0) or an explicit list (1).
bool ReadValueTree(BitReader& reader, ValueTree* tree) {
  tree->code = static_cast<uint8_t>(ReadBits(reader, 4));
  if (tree->code == 0 || ReadBit(reader) == 0) {
    const uint32_t depth = tree->code == 0 ? 0 : ReadBits(reader, 2);
    uint8_t list[16];
    for (uint32_t i = 0; i < 16; i += 2) {
      const uint32_t swap = tree->code == 0 ? 0 : ReadBit(reader);
      list[i] = static_cast<uint8_t>(i + swap);
      list[i + 1] = static_cast<uint8_t>(i + 1 - swap);
    }
    // Each level merges neighbouring runs of size entries into runs twice as long.
    for (uint32_t size = 2; size < 2u << depth; size *= 2) {
      // MergeLists still reads its inputs while it writes, so the result needs a buffer of its
      // own.
      uint8_t merged[16];
      for (uint32_t start = 0; start < 16; start += 2 * size) {
        MergeLists(reader, list + start, list + start + size, size, merged + start);
      }
      std::memcpy(list, merged, 16);
    }
    std::memcpy(tree->order, list, 16);
    return true;
  }
  const uint32_t listed = ReadBits(reader, 3) + 1;
  bool seen[16] = {};
  bool distinct = true;
  for (uint32_t i = 0; i < listed; ++i) {
    const uint32_t value = ReadBits(reader, 4);
    // A repeat does not end the loop, so the listed values are still consumed in full.
    distinct = distinct && !seen[value];
    seen[value] = true;
    tree->order[i] = static_cast<uint8_t>(value);
  }
  // Unlisted values follow in ascending order: a list of 5 2 continues 0 1 3 4 6. After a repeat
  // there are more unlisted values than free places, and the bound on filled keeps the writes
  // inside order.
  uint32_t filled = listed;
  for (uint32_t value = 0; value < 16 && filled < 16; ++value) {
    if (!seen[value]) tree->order[filled++] = static_cast<uint8_t>(value);
  }
  return distinct;
}

}  // namespace vexa
