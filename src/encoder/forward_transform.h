// The forward DCT matched to the decoder's integer inverse, and the quantisation of its
// coefficients for a quantiser table.
#pragma once

#include <cstdint>

namespace vexa {

// Orthonormal 8x8 DCT of 64 values (row * 8 + column), coefficients in natural order. This and
// Quantise run the widest of their forms that CpuFlags() allows: plain code and, on x86
// processors with AVX2, vector code, with the same results.
void ForwardTransform(const int32_t* values, double* coefficients);
void ForwardTransformPlain(const int32_t* values, double* coefficients);
#if defined(__x86_64__) || defined(__i386__)
void ForwardTransformAvx2(const int32_t* values, double* coefficients);
#endif

// The quantiser steps of table q (natural order), in orthonormal coefficient units: what one
// unit of a coded value adds to its coefficient through the inverse transform.
const double* QuantSteps(bool intra, uint32_t q);

// Coded values of the coefficients for table q. AC values round towards zero by deadZone (0 is
// plain rounding); the DC value rounds to nearest and is clamped to dcMin..dcMax.
void Quantise(const double* coefficients, bool intra, uint32_t q, double deadZone, int32_t dcMin,
              int32_t dcMax, int16_t* block);
void QuantisePlain(const double* coefficients, bool intra, uint32_t q, double deadZone,
                   int32_t dcMin, int32_t dcMax, int16_t* block);
#if defined(__x86_64__) || defined(__i386__)
void QuantiseAvx2(const double* coefficients, bool intra, uint32_t q, double deadZone,
                  int32_t dcMin, int32_t dcMax, int16_t* block);
#endif

struct ForwardTransformForms {
  decltype(&ForwardTransformPlain) transform;
  decltype(&QuantisePlain) quantise;
};
// The widest forms that flags (CpuFlag bits) allow.
ForwardTransformForms ChooseForwardTransformForms(uint32_t flags);

}  // namespace vexa
