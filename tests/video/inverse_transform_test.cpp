/*
 * Checks the dequantising inverse transform against fixed numbers. Spot values pin the two table
 * families, flat blocks pin the scale and rounding of the DC, and two full blocks are compared
 * with 64 stored outputs. The tests depend on exact integers: a change in table rounding, shift
 * order or overflow behaviour shows up as a mismatch, even where a picture would look the same.
 */
#include "video/inverse_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vexa {
namespace {

TEST(QuantTables, HoldTheCheckValues) {
  const int32_t intra0[] = {65536, 90901, 85627, 91511, 65536, 61146, 48768, 24862};
  const int32_t inter15[] = {1392263, 1931125, 1949014, 1754066, 1491711, 1211097, 834218, 452718};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(IntraQuantTable(0).entry[i], intra0[i]);
    EXPECT_EQ(InterQuantTable(15).entry[56 + i], inter15[i]);
  }
  EXPECT_EQ(IntraQuantTable(5).entry[33], 576654);  // one above the rounded value
}

// Runs one block and returns its 64 outputs as a vector, so that a test compares whole blocks with
// a single EXPECT_EQ. The results stay 32 bits wide because they are not clamped to a sample's
// range; narrowing is left to the caller.
std::vector<int32_t> Transform(const int16_t* block, const QuantTable& table) {
  std::vector<int32_t> results(64);
  InverseTransform(block, table, results.data());
  return results;
}

TEST(InverseTransform, FlatIntraBlocksScaleTheDc) {
  // With table 0 the DC entry is 65536 and the flat output is DC / 8, rounded: 2044 / 8 = 255.5
  // goes down to 255, while 2045 / 8 = 255.625 goes up to 256. The results 256 and -1 show that
  // nothing saturates at 0 or 255.
  struct Case {
    int16_t dc;
    int32_t result;
  } cases[] = {{0, 0}, {1024, 128}, {2044, 255}, {2045, 256}, {-8, -1}};
  for (const Case& c : cases) {
    int16_t block[64] = {c.dc};
    EXPECT_EQ(Transform(block, IntraQuantTable(0)), std::vector<int32_t>(64, c.result)) << c.dc;
  }
}

// Results of an independent model of the transform, on a sparse block and on one whose
// products wrap at 32 bits.
TEST(InverseTransform, MatchesTheModel) {
  const int16_t moderate[64] = {900, 0,  51, 0,   0, 0, 0,   0,  0,  0, 0,   0, 0, 0,   0,   0,
                                0,   60, 0,  0,   0, 0, 0,   23, 0,  0, 0,   0, 0, 0,   -29, 0,
                                0,   0,  0,  0,   0, 0, 0,   0,  39, 0, -13, 0, 0, 55,  0,   0,
                                -29, 0,  0,  -54, 0, 0, -40, 0,  0,  0, 0,   0, 0, -46, 0,   0};
  const std::vector<int32_t> moderateResults = {
      260, 300, 253, 256, 223, 112, 262, 188, 340, 177, 220, 126, 210, 309, 170, 199,
      103, 309, 210, 185, 225, 150, 169, 326, 333, 45,  252, 351, 116, 329, 400, 226,
      129, 327, 109, 56,  310, 302, 105, 349, 152, 217, 170, 310, 115, 54,  355, 218,
      372, 225, 273, 212, 283, 359, 234, 223, 245, 255, 259, 170, 184, 130, 161, 204};
  EXPECT_EQ(Transform(moderate, IntraQuantTable(3)), moderateResults);
  const int16_t extreme[64] = {
      -20000, 32767,  -32767, 32767,  -32767, -20000, 12345,  -32767, -20000, -32767, 32767,
      -32767, -20000, -32767, -32767, 32767,  32767,  -32767, -32767, -32767, -32767, 12345,
      12345,  -32767, -32767, -32767, -32767, -20000, 12345,  32767,  12345,  -20000, -32767,
      -32767, 12345,  32767,  12345,  12345,  32767,  12345,  32767,  12345,  12345,  12345,
      -20000, 12345,  -32767, -20000, -20000, -32767, 32767,  12345,  32767,  12345,  -20000,
      32767,  -20000, 12345,  -20000, 32767,  -20000, 32767,  -32767, -32767};
  const std::vector<int32_t> extremeResults = {
      -21646, 10210,  -35748, 22307,  -6029,  -10927, -16293, -2354,  51144,  -54686, 46881,
      -41196, -7302,  17694,  -20653, 24093,  -37574, 3188,   -21788, -18759, -9907,  -28615,
      9902,   -41025, 52376,  -43227, 26166,  -24091, 9157,   6316,   -28051, 39771,  -15574,
      29192,  -4115,  11855,  29870,  -20019, 50737,  -44719, 24847,  -37081, 3607,   -17515,
      -51038, 31301,  -56969, 44714,  -444,   2209,   10946,  -14050, 6007,   -18267, 30796,
      -41147, 16094,  -21788, -4727,  -5917,  -9697,  7132,   -41187, 31356};
  // Table 15 has entries such as 1392263; times 20000 that is 27845260000, far outside 32 bits, so
  // the expected values hold only if multiplication wraps.
  EXPECT_EQ(Transform(extreme, InterQuantTable(15)), extremeResults);
}


}  // namespace
}  // namespace vexa
