// The sixteen fixed prefix codes and the per-plane symbol orders that remap their positions.
#pragma once

#include <cstdint>

#include "video/bit_reader.h"

namespace vexa {

inline constexpr uint32_t kCodeCount = 16;

struct ValueTree {
  uint8_t code;       // 0..15
  uint8_t order[16];  // code position -> symbol value
};

// One codeword: its bits in reading order (first bit in bit 0) and its length.
struct Codeword {
  uint8_t bits;
  uint8_t length;
};
const Codeword& CodewordOf(uint32_t code, uint32_t position);

// Longest codeword of each code: 4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7.
extern const uint8_t kCodeMaxBits[kCodeCount];
// Per code, 2^max entries indexed by the next max bits: length in the high nibble, position in
// the low one.
extern const uint8_t* const kCodeTables[kCodeCount];

inline uint32_t DecodeSymbol(BitReader& reader, const ValueTree& tree) {
  const uint8_t entry = kCodeTables[tree.code][PeekBits(reader, kCodeMaxBits[tree.code])];
  SkipBits(reader, entry >> 4);
  return tree.order[entry & 15];
}

// False for an explicit list that repeats a value (the order would not hold 16 entries); the
// tree then holds a complete order but the stream is broken.
bool ReadValueTree(BitReader& reader, ValueTree* tree);

// Merges a and b (count entries each) into out as the stream's bits choose.
void MergeLists(BitReader& reader, const uint8_t* a, const uint8_t* b, uint32_t count,
                uint8_t* out);

}  // namespace vexa
