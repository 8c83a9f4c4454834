#include "video/inverse_transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexa {

namespace {

constexpr uint8_t kIntraBase[64] = {16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27,
                                    27, 27, 26, 26, 26, 29, 29, 29, 27, 27, 27, 26, 34, 34, 34, 29,
                                    29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38, 37, 35, 35, 34,
                                    35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83};

constexpr uint8_t kInterBase[64] = {16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21,
                                    21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23,
                                    23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25, 26, 26, 26, 26,
                                    25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33};

// Table factor F(q) as numerator / denominator.
constexpr double kFactor[16] = {1, 4.0 / 3, 5.0 / 3, 2,  8.0 / 3, 3.5, 4,  5,
                                6, 8,       12,      17, 22,      28,  34, 44};

// Entries one above the rounded value, as (table, index) lists ending in 255.
constexpr uint8_t kIntraBumps[16][12] = {{255},
                                         {255},
                                         {255},
                                         {255},
                                         {255},
                                         {33, 255},
                                         {48, 53, 255},
                                         {10, 21, 42, 255},
                                         {255},
                                         {8, 24, 35, 255},
                                         {25, 48, 255},
                                         {2, 6, 20, 24, 28, 33, 35, 255},
                                         {37, 40, 51, 59, 255},
                                         {2, 11, 12, 20, 29, 31, 48, 60, 255},
                                         {1, 10, 11, 17, 18, 19, 21, 25, 26, 29, 42, 255},
                                         {21, 42, 44, 46, 48, 255}};
constexpr uint8_t kInterBumps[16][8] = {{18, 255},
                                        {27, 255},
                                        {255},
                                        {33, 255},
                                        {34, 255},
                                        {255},
                                        {255},
                                        {18, 255},
                                        {33, 255},
                                        {34, 61, 255},
                                        {3, 37, 40, 255},
                                        {13, 16, 18, 20, 25, 43, 255},
                                        {14, 19, 26, 30, 33, 255},
                                        {43, 48, 49, 255},
                                        {10, 19, 22, 26, 33, 54, 255},
                                        {12, 17, 22, 25, 27, 41, 55, 255}};

struct QuantSet {
  QuantTable table[16];
};

template <size_t kBumpWidth>
QuantSet BuildSet(const uint8_t* base, const uint8_t (&bumps)[16][kBumpWidth]) {
  double scale[8];
  scale[0] = 1;
  for (int k = 1; k < 8; ++k) scale[k] = std::numbers::sqrt2 * std::cos(k * std::numbers::pi / 16);
  QuantSet set;
  for (uint32_t q = 0; q < 16; ++q) {
    for (uint32_t n = 0; n < 64; ++n) {
      const double v = base[n] * scale[n / 8] * scale[n % 8] * kFactor[q] * 4096;
      set.table[q].entry[n] = static_cast<int32_t>(std::floor(v + 0.5));
    }
    for (const uint8_t* bump = bumps[q]; *bump != 255; ++bump) ++set.table[q].entry[*bump];
  }
  return set;
}

// Inlined into each entry point so that each is compiled for its own instruction set.
#define VEXA_INLINE inline __attribute__((always_inline))

// Wrapping 32-bit arithmetic with arithmetic right shifts.
VEXA_INLINE uint32_t MulShift(uint32_t a, uint32_t c, int shift) {
  return static_cast<uint32_t>(static_cast<int32_t>(a * c) >> shift);
}

constexpr uint32_t kMinus5352 = 0u - 5352u;

// Eight one-dimensional transforms side by side: lane j transforms d[0..7][j] into
// out[0..7][j]. Written lane by lane so that the compiler can vectorise it.
VEXA_INLINE void Transform8Lanes(const uint32_t (*d)[8], uint32_t (*out)[8]) {
  for (int j = 0; j < 8; ++j) {
    const uint32_t d0 = d[0][j], d1 = d[1][j], d2 = d[2][j], d3 = d[3][j];
    const uint32_t d4 = d[4][j], d5 = d[5][j], d6 = d[6][j], d7 = d[7][j];
    const uint32_t a0 = d0 + d4, a1 = d0 - d4, a2 = d2 + d6;
    const uint32_t a3 = MulShift(d2 - d6, 2896, 11) - a2;
    const uint32_t b0 = a0 + a2, b3 = a0 - a2, b1 = a1 + a3, b2 = a1 - a3;
    const uint32_t z13 = d3 + d5, z10 = d5 - d3, z11 = d1 + d7, z12 = d1 - d7;
    const uint32_t t7 = z11 + z13;
    const uint32_t z5 = MulShift(z10 + z12, 3784, 11);
    const uint32_t t6 = MulShift(z10, kMinus5352, 11) - t7 + z5;
    const uint32_t t5 = MulShift(z11 - z13, 2896, 11) - t6;
    const uint32_t t4 = MulShift(z12, 2217, 11) - z5 + t5;
    out[0][j] = b0 + t7;
    out[1][j] = b1 + t6;
    out[2][j] = b2 + t5;
    out[3][j] = b3 - t4;
    out[4][j] = b3 + t4;
    out[5][j] = b2 - t5;
    out[6][j] = b1 - t6;
    out[7][j] = b0 - t7;
  }
}

VEXA_INLINE void Transform(const int16_t* block, const QuantTable& table, int32_t* results) {
  // A block of its DC value alone, common in smooth pictures, passes both transforms unchanged.
  int32_t ac = 0;
  for (int n = 1; n < 64; ++n) ac |= block[n];
  if (ac == 0) {
    const uint32_t dc =
        MulShift(static_cast<uint32_t>(block[0]), static_cast<uint32_t>(table.entry[0]), 11);
    std::fill(results, results + 64, static_cast<int32_t>(dc + 127) >> 8);
    return;
  }
  // A column whose AC values are all zero transforms to its DC value in every row, so the
  // columns need no short path: every column goes through the same arithmetic.
  uint32_t d[8][8], w[8][8], o[8][8];
  for (int i = 0; i < 8; ++i) {  // row by row, which the compiler vectorises
    for (int j = 0; j < 8; ++j) {
      d[i][j] = MulShift(static_cast<uint32_t>(block[8 * i + j]),
                         static_cast<uint32_t>(table.entry[8 * i + j]), 11);
    }
  }
  Transform8Lanes(d, w);  // columns: lane j is column j
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 8; ++k) d[k][i] = w[i][k];
  }
  Transform8Lanes(d, o);  // rows: lane i is row i
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 8; ++k) results[8 * i + k] = static_cast<int32_t>(o[k][i] + 127) >> 8;
  }
}

}  // namespace

const QuantTable& IntraQuantTable(uint32_t q) {
  static const QuantSet set = BuildSet(kIntraBase, kIntraBumps);
  return set.table[q];
}

const QuantTable& InterQuantTable(uint32_t q) {
  static const QuantSet set = BuildSet(kInterBase, kInterBumps);
  return set.table[q];
}

void InverseTransformPlain(const int16_t* block, const QuantTable& table, int32_t* results) {
  Transform(block, table, results);
}

#if VEXA_X86
// The same arithmetic, eight lanes of 32 bits wide.
__attribute__((target("avx2"))) void InverseTransformAvx2(const int16_t* block,
                                                          const QuantTable& table,
                                                          int32_t* results) {
  Transform(block, table, results);
}
#endif

void InverseTransform(const int16_t* block, const QuantTable& table, int32_t* results) {
#if VEXA_X86
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return InverseTransformAvx2(block, table, results);
#endif
  InverseTransformPlain(block, table, results);
}

}  // namespace vexa
