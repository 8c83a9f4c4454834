#include "video/coefficients.h"

#include <cstring>

#include "video/significance_list.h"

namespace vexa {

const uint8_t kCodedOrder[64] = {0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15,
                                 20, 21, 28, 29, 22, 23, 30, 31, 16, 17, 24, 25, 32, 33, 40, 41,
                                 34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59, 18, 19, 26, 27,
                                 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};

namespace {

// Holds the reader by value so that it stays in registers while the block is read.
struct BitTests {
  BitReader reader;
  bool Test(uint32_t, uint32_t) { return ReadBit(reader) != 0; }
  bool Defer(uint32_t) { return ReadBit(reader) != 0; }
};

struct CoefficientCoder : BitTests {
  int16_t* block;
  uint32_t pass;  // b: values of this pass have magnitude 2^b .. 2^(b+1) - 1
  bool Value(uint32_t p) {
    // The magnitude's low bits and then the sign, read together.
    const uint32_t bits = ReadBits(reader, pass + 1);
    const uint32_t magnitude = (1u << pass) + (bits & ((1u << pass) - 1));
    const uint32_t value = bits >> pass ? 0u - magnitude : magnitude;
    block[kCodedOrder[p]] = static_cast<int16_t>(value);
    return true;
  }
};

struct ResidueCoder : BitTests {
  int8_t* residue;
  uint8_t magnitude;  // m, as a signed 8-bit number
  uint32_t eventsLeft;
  uint8_t significant[64];
  uint32_t significantCount;

  bool Event() { return --eventsLeft != 0; }
  bool Value(uint32_t p) {
    significant[significantCount++] = static_cast<uint8_t>(p);
    residue[p] = static_cast<int8_t>(ReadBit(reader) ? 0u - magnitude : magnitude);
    return Event();
  }
  bool Refine() {
    for (uint32_t i = 0; i < significantCount; ++i) {
      if (!ReadBit(reader)) continue;
      int8_t& value = residue[significant[i]];
      value = static_cast<int8_t>(value >= 0 ? value + magnitude : value - magnitude);
      if (!Event()) return false;
    }
    return true;
  }
};

}  // namespace

void ReadCoefficients(BitReader& reader, int16_t* block) {
  std::memset(block + 1, 0, 63 * sizeof(int16_t));
  SignificanceList list;
  StartCoefficientList(&list);
  CoefficientCoder coder{{reader}, block, 0};
  for (uint32_t pass = ReadBits(coder.reader, 4); pass-- > 0;) {
    coder.pass = pass;
    list.Scan(coder);
  }
  reader = coder.reader;
}

void ReadResidue(BitReader& reader, int8_t* residue, uint32_t limit) {
  std::memset(residue, 0, 64);
  SignificanceList list;
  StartResidueList(&list);
  ResidueCoder coder{{reader}, residue, 0, limit + 1, {}, 0};
  const uint32_t passes = ReadBits(coder.reader, 3) + 1;
  coder.magnitude = static_cast<uint8_t>(1u << (passes - 1));
  for (uint32_t pass = 0; pass < passes; ++pass) {
    if (!coder.Refine() || !list.Scan(coder)) break;
    coder.magnitude = static_cast<uint8_t>(static_cast<int8_t>(coder.magnitude) >> 1);
  }
  reader = coder.reader;
}

}  // namespace vexa
