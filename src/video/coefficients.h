// Transform coefficients and 8-bit residues, read through the significance list.
#pragma once

#include <cstdint>

#include "video/bit_reader.h"

namespace vexa {

// Coded position p stands for natural index kCodedOrder[p] (row * 8 + column).
extern const uint8_t kCodedOrder[64];

// Reads the 63 AC values of block (natural order), whose AC entries are zero on entry, as the
// transform's sample forms leave a block; block[0], the DC value, is left alone.
// Runs the form that CpuFlags() allows.
void ReadCoefficients(BitReader& reader, int16_t* block);
using CoefficientReader = void (*)(BitReader& reader, int16_t* block);
CoefficientReader ChooseCoefficientReader(uint32_t flags);
void ReadCoefficientsPlain(BitReader& reader, int16_t* block);
#if VEXA_BMI2_FORMS
void ReadCoefficientsBmi2(BitReader& reader, int16_t* block);
#endif

// The same, read bit by bit through the significance list: the reference ReadCoefficients is
// checked against.
void ReadCoefficientsByList(BitReader& reader, int16_t* block);

// Reads a residue (64 values in coded order) that ends after limit + 1 events. Runs the form
// that CpuFlags() allows.
void ReadResidue(BitReader& reader, int8_t* residue, uint32_t limit);
using ResidueReader = void (*)(BitReader& reader, int8_t* residue, uint32_t limit);
ResidueReader ChooseResidueReader(uint32_t flags);
void ReadResiduePlain(BitReader& reader, int8_t* residue, uint32_t limit);
#if VEXA_BMI2_FORMS
void ReadResidueBmi2(BitReader& reader, int8_t* residue, uint32_t limit);
#endif

// The same through the significance list: the reference.
void ReadResidueByList(BitReader& reader, int8_t* residue, uint32_t limit);

}  // namespace vexa
