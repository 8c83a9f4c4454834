#include "video/inverse_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/cpu_flags.h"

#if VEXA_X86
#include <immintrin.h>
#endif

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

// Wrapping 32-bit arithmetic with arithmetic right shifts.
inline uint32_t MulShift(uint32_t a, uint32_t c, int shift) {
  return static_cast<uint32_t>(static_cast<int32_t>(a * c) >> shift);
}

constexpr uint32_t kMinus5352 = 0u - 5352u;

// Eight one-dimensional transforms side by side: lane j transforms d[0..7][j] into
// out[0..7][j]. Written lane by lane so that the compiler can vectorise it.
inline void Transform8Lanes(const uint32_t (*d)[8], uint32_t (*out)[8]) {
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

// Every result of a block that holds its DC value alone.
inline int32_t FlatResult(const int16_t* block, const QuantTable& table) {
  const uint32_t dc =
      MulShift(static_cast<uint32_t>(block[0]), static_cast<uint32_t>(table.entry[0]), 11);
  return static_cast<int32_t>(dc + 127) >> 8;
}

inline void Transform(const int16_t* block, const QuantTable& table, int32_t* results) {
  // A block of its DC value alone, common in smooth pictures, passes both transforms unchanged.
  int32_t ac = 0;
  for (int n = 1; n < 64; ++n) ac |= block[n];
  if (ac == 0) {
    std::fill(results, results + 64, FlatResult(block, table));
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

void InverseTransformSamplesPlain(int16_t* block, const QuantTable& table,
                                  const uint8_t* prediction, uint8_t* to, uint32_t stride) {
  int32_t results[64];
  Transform(block, table, results);
  std::fill(block, block + 64, 0);
  for (int j = 0; j < 8; ++j) {
    uint8_t row[8];
    for (int i = 0; i < 8; ++i) {
      const uint32_t base = prediction != nullptr ? prediction[8 * j + i] : 0;
      row[i] = static_cast<uint8_t>(base + static_cast<uint32_t>(results[8 * j + i]));
    }
    std::memcpy(to + size_t{stride} * j, row, 8);
  }
}

void InverseTransformDoubledPlain(int16_t* block, const QuantTable& table, uint8_t* to,
                                  uint32_t stride) {
  int32_t results[64];
  Transform(block, table, results);
  std::fill(block, block + 64, 0);
  for (int j = 0; j < 8; ++j) {
    uint8_t row[16];
    for (int i = 0; i < 16; ++i) row[i] = static_cast<uint8_t>(results[8 * j + i / 2]);
    std::memcpy(to + size_t{stride} * 2 * j, row, 16);
    std::memcpy(to + size_t{stride} * (2 * j + 1), row, 16);
  }
}

#if VEXA_X86
namespace {

#define VEXA_AVX2 inline __attribute__((target("avx2"), always_inline))

VEXA_AVX2 __m256i Add(__m256i a, __m256i b) {
  return _mm256_add_epi32(a, b);
}
VEXA_AVX2 __m256i Sub(__m256i a, __m256i b) {
  return _mm256_sub_epi32(a, b);
}
VEXA_AVX2 __m256i MulShift(__m256i a, int32_t c) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(c)), 11);
}

// The last stage: the even part's b and the odd part's t into the eight outputs.
VEXA_AVX2 void Combine(__m256i* d, __m256i b0, __m256i b1, __m256i b2, __m256i b3, __m256i t4,
                       __m256i t5, __m256i t6, __m256i t7) {
  d[0] = Add(b0, t7);
  d[1] = Add(b1, t6);
  d[2] = Add(b2, t5);
  d[3] = Sub(b3, t4);
  d[4] = Add(b3, t4);
  d[5] = Sub(b2, t5);
  d[6] = Sub(b1, t6);
  d[7] = Sub(b0, t7);
}

// Transform8Lanes on eight vectors of eight lanes, in place.
VEXA_AVX2 void Transform8(__m256i* d) {
  const __m256i a0 = Add(d[0], d[4]), a1 = Sub(d[0], d[4]), a2 = Add(d[2], d[6]);
  const __m256i a3 = Sub(MulShift(Sub(d[2], d[6]), 2896), a2);
  const __m256i b0 = Add(a0, a2), b3 = Sub(a0, a2), b1 = Add(a1, a3), b2 = Sub(a1, a3);
  const __m256i z13 = Add(d[3], d[5]), z10 = Sub(d[5], d[3]);
  const __m256i z11 = Add(d[1], d[7]), z12 = Sub(d[1], d[7]);
  const __m256i t7 = Add(z11, z13);
  const __m256i z5 = MulShift(Add(z10, z12), 3784);
  const __m256i t6 = Add(Sub(MulShift(z10, -5352), t7), z5);
  const __m256i t5 = Sub(MulShift(Sub(z11, z13), 2896), t6);
  const __m256i t4 = Add(Sub(MulShift(z12, 2217), z5), t5);
  Combine(d, b0, b1, b2, b3, t4, t5, t6, t7);
}

VEXA_AVX2 void Transpose8(__m256i* r) {
  __m256i t[8], u[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = _mm256_unpacklo_epi32(r[k], r[k + 1]);
    t[k + 1] = _mm256_unpackhi_epi32(r[k], r[k + 1]);
  }
  for (int k = 0; k < 8; k += 4) {
    u[k] = _mm256_unpacklo_epi64(t[k], t[k + 2]);
    u[k + 1] = _mm256_unpackhi_epi64(t[k], t[k + 2]);
    u[k + 2] = _mm256_unpacklo_epi64(t[k + 1], t[k + 3]);
    u[k + 3] = _mm256_unpackhi_epi64(t[k + 1], t[k + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    r[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
    r[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
  }
}

// Both passes of the transform, before the final shift: column k of the results, times 256 and
// with the rounding bias, in columns[k], lane i being row i. Every block takes the same path:
// the passes that a sparse block could skip cost less than the branch that chooses them when it
// is mispredicted, as it often is.
VEXA_AVX2 void TransformColumns(const int16_t* block, const QuantTable& table, __m256i* columns) {
  for (int k = 0; k < 8; ++k) {
    const __m256i c =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table.entry + 8 * k));
    columns[k] = _mm256_srai_epi32(_mm256_mullo_epi32(c, q), 11);
  }
  Transform8(columns);  // lane j is column j
  Transpose8(columns);
  // Every result of the second pass holds its first input once, added: the bias goes there.
  columns[0] = Add(columns[0], _mm256_set1_epi32(127));
  Transform8(columns);  // lane i is row i
}

// The samples of the results in columns (the second byte of each lane): rows 0, 1 and 4, 5 in
// rows01, rows 2, 3 and 6, 7 in rows23, a row of eight bytes after another in each half.
VEXA_AVX2 void Samples(const __m256i* columns, __m256i* rows01, __m256i* rows23) {
  // In each half (rows 0-3, rows 4-7), the bytes of four columns side by side: the four bytes of
  // a row for each of four rows. Lane i of a half holds row i; a shuffle index of 0x80 gives 0.
  auto place = [](int k, uint32_t i) {
    return static_cast<int32_t>(0x80808080u ^ ((0x80u ^ (4 * i + 1)) << (8 * k)));
  };
  __m256i left = _mm256_setzero_si256(), right = _mm256_setzero_si256();
  for (int k = 0; k < 4; ++k) {
    const __m256i shuffle = _mm256_setr_epi32(place(k, 0), place(k, 1), place(k, 2), place(k, 3),
                                              place(k, 0), place(k, 1), place(k, 2), place(k, 3));
    left = _mm256_or_si256(left, _mm256_shuffle_epi8(columns[k], shuffle));
    right = _mm256_or_si256(right, _mm256_shuffle_epi8(columns[k + 4], shuffle));
  }
  *rows01 = _mm256_unpacklo_epi32(left, right);
  *rows23 = _mm256_unpackhi_epi32(left, right);
}

// The results of TransformColumns, and the block left zero: it is in registers by now.
VEXA_AVX2 void TransformAndClear(int16_t* block, const QuantTable& table, __m256i* columns) {
  TransformColumns(block, table, columns);
  for (int k = 0; k < 4; ++k) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block) + k, _mm256_setzero_si256());
  }
}

// Sixteen bytes from two places.
VEXA_AVX2 __m256i LoadPair(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Rows a and b from the low half, a + 4 and b + 4 from the high half.
VEXA_AVX2 void StoreRowPairs(__m256i bytes, uint8_t* to, size_t stride, int a, int b) {
  const __m128i low = _mm256_castsi256_si128(bytes), high = _mm256_extracti128_si256(bytes, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to + stride * a), low);
  _mm_storeh_pi(reinterpret_cast<__m64*>(to + stride * b), _mm_castsi128_ps(low));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to + stride * (a + 4)), high);
  _mm_storeh_pi(reinterpret_cast<__m64*>(to + stride * (b + 4)), _mm_castsi128_ps(high));
}

// Rows a (from the low half) and a + 4 (from the high half) of 16 samples, each written twice:
// at rows 2a, 2a + 1 and 2a + 8, 2a + 9.
VEXA_AVX2 void StoreDoubledRows(__m256i bytes, uint8_t* to, size_t stride, int a) {
  const __m128i low = _mm256_castsi256_si128(bytes), high = _mm256_extracti128_si256(bytes, 1);
  for (int k = 0; k < 2; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + stride * (2 * a + k)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + stride * (2 * a + 8 + k)), high);
  }
}

}  // namespace

__attribute__((target("avx2"))) void InverseTransformAvx2(const int16_t* block,
                                                          const QuantTable& table,
                                                          int32_t* results) {
  __m256i rows[8];
  TransformColumns(block, table, rows);
  for (int k = 0; k < 8; ++k) rows[k] = _mm256_srai_epi32(rows[k], 8);
  Transpose8(rows);
  for (int k = 0; k < 8; ++k) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(results + 8 * k), rows[k]);
  }
}

__attribute__((target("avx2"))) void InverseTransformSamplesAvx2(int16_t* block,
                                                                 const QuantTable& table,
                                                                 const uint8_t* prediction,
                                                                 uint8_t* to, uint32_t stride) {
  __m256i columns[8], rows01, rows23;
  TransformAndClear(block, table, columns);
  Samples(columns, &rows01, &rows23);
  if (prediction != nullptr) {
    rows01 = _mm256_add_epi8(rows01, LoadPair(prediction, prediction + 32));
    rows23 = _mm256_add_epi8(rows23, LoadPair(prediction + 16, prediction + 48));
  }
  StoreRowPairs(rows01, to, stride, 0, 1);
  StoreRowPairs(rows23, to, stride, 2, 3);
}

__attribute__((target("avx2"))) void InverseTransformDoubledAvx2(int16_t* block,
                                                                 const QuantTable& table,
                                                                 uint8_t* to, uint32_t stride) {
  __m256i columns[8], rows01, rows23;
  TransformAndClear(block, table, columns);
  Samples(columns, &rows01, &rows23);
  // Each byte twice: a row of eight samples becomes a row of sixteen.
  StoreDoubledRows(_mm256_unpacklo_epi8(rows01, rows01), to, stride, 0);
  StoreDoubledRows(_mm256_unpackhi_epi8(rows01, rows01), to, stride, 1);
  StoreDoubledRows(_mm256_unpacklo_epi8(rows23, rows23), to, stride, 2);
  StoreDoubledRows(_mm256_unpackhi_epi8(rows23, rows23), to, stride, 3);
}
#endif

InverseTransformForms ChooseInverseTransformForms(uint32_t flags) {
#if VEXA_X86
  if (flags & kCpuAvx2) {
    return {&InverseTransformAvx2, &InverseTransformSamplesAvx2, &InverseTransformDoubledAvx2};
  }
#endif
  (void)flags;
  return {&InverseTransformPlain, &InverseTransformSamplesPlain, &InverseTransformDoubledPlain};
}

void InverseTransform(const int16_t* block, const QuantTable& table, int32_t* results) {
  // Chosen once and called through a pointer, so that the call costs no more than a jump.
  static const FormTable<InverseTransformForms> forms(&ChooseInverseTransformForms);
  forms->results(block, table, results);
}

}  // namespace vexa
