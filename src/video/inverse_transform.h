// The integer inverse DCT with its pre-scaled quantiser tables.
#pragma once

#include <cstdint>

namespace vexa {

// 64 multipliers in natural order: dequantisation and the transform's scale factors together.
struct QuantTable {
  int32_t entry[64];
};

// Tables 0..15 of each set, one after another: &IntraQuantTable(0)[q] is table q.
const QuantTable& IntraQuantTable(uint32_t q);
const QuantTable& InterQuantTable(uint32_t q);

// 64 results (row * 8 + column) of the transform of block with table; samples are their low
// 8 bits (intra) or the low 8 bits of prediction + result (inter).
// Runs the widest of the forms below that CpuFlags() allows.
void InverseTransform(const int16_t* block, const QuantTable& table, int32_t* results);

// Forms of the transform: the results; the block's samples, row after row stride apart (the low
// 8 bits of each result or, with a prediction of 8 rows of 8 samples, apart from to, of
// prediction + result); and the samples at twice the size, each twice across and each row twice
// down (16 rows of 16). The sample forms leave every entry of block zero, as the coefficient
// reader takes it.
void InverseTransformPlain(const int16_t* block, const QuantTable& table, int32_t* results);
void InverseTransformSamplesPlain(int16_t* block, const QuantTable& table,
                                  const uint8_t* prediction, uint8_t* to, uint32_t stride);
void InverseTransformDoubledPlain(int16_t* block, const QuantTable& table, uint8_t* to,
                                  uint32_t stride);
#if defined(__x86_64__) || defined(__i386__)
#define VEXA_X86 1
void InverseTransformAvx2(const int16_t* block, const QuantTable& table, int32_t* results);
void InverseTransformSamplesAvx2(int16_t* block, const QuantTable& table, const uint8_t* prediction,
                                 uint8_t* to, uint32_t stride);
void InverseTransformDoubledAvx2(int16_t* block, const QuantTable& table, uint8_t* to,
                                 uint32_t stride);
#else
#define VEXA_X86 0
#endif

struct InverseTransformForms {
  void (*results)(const int16_t* block, const QuantTable& table, int32_t* results);
  void (*samples)(int16_t* block, const QuantTable& table, const uint8_t* prediction, uint8_t* to,
                  uint32_t stride);
  void (*doubled)(int16_t* block, const QuantTable& table, uint8_t* to, uint32_t stride);
};
// The widest forms that flags (CpuFlag bits) allow.
InverseTransformForms ChooseInverseTransformForms(uint32_t flags);

}  // namespace vexa
