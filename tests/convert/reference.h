// A per-pixel reference of what a copy writes, from the conversion formulas themselves, and a
// check of a whole destination buffer against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture.h"

namespace vexa::test {

// The two arithmetic paths for one luma sample.
int32_t TableLuma(uint8_t y);
int32_t PackedLuma(uint8_t y);
// trunc((s - 128) x factor / 32768).
int32_t ChromaTerm(uint8_t s, int32_t factor);
uint32_t GrayLevel(uint8_t y);

struct Rgb {
  uint32_t blue, green, red;
};
Rgb ChannelsFor(int32_t luma, uint8_t cb, uint8_t cr);

// Field layout of a 16-bit format: bits and position of blue, green and red.
struct Fields {
  uint32_t blueBits, bluePosition, greenBits, greenPosition, redBits, redPosition;
};
Fields FieldsOf(uint32_t code);
uint32_t Pack16(const Fields& f, const Rgb& c);

// 16-bit gray on the packed path: the level at the coarsest precision in every field.
uint32_t PackedGray16(uint32_t code, uint8_t y);
// A gray pixel of an RGB format code on either path (alpha bits 0).
uint32_t GrayValue(uint32_t code, uint8_t y, bool packedPath);

struct CopyCase {
  uint32_t code;
  uint32_t mode;
  bool gray, swap, packed, whole;
};

// What a copy of picture (from its top-left) at (x, y) into a top-down buffer must leave:
// checks every byte of after against before and the reference. buffer offset 0 is row 0.
::testing::AssertionResult CheckCopy(Picture& picture, const CopyCase& c,
                                     const std::vector<uint8_t>& before,
                                     const std::vector<uint8_t>& after, size_t origin,
                                     uint32_t pitch, uint32_t x, uint32_t y);

}  // namespace vexa::test
