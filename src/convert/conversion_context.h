// The process-wide state of one conversion: where the routines read and write, which routines
// the drivers selected, and the tuning in progress. For one thread (see SelectRoutines).
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/pixel_family.h"

namespace vexa {

// Runs the inner group routine for a line-doubled row pair.
using DoublingMethod = void (*)(ConversionContext& context, GroupRoutine inner, uint32_t groups);

struct ConversionContext {
  // The two destination lines of the row pair and the caller's pitch before any doubling.
  uint8_t* line0 = nullptr;
  uint8_t* line1 = nullptr;
  ptrdiff_t basePitch = 0;
  const uint8_t* y0 = nullptr;
  const uint8_t* y1 = nullptr;
  const uint8_t* alpha0 = nullptr;
  const uint8_t* alpha1 = nullptr;
  const uint8_t* cb = nullptr;
  const uint8_t* cr = nullptr;

  uint32_t bytesPerPixel = 0;
  SingleRowRoutine singleRow = nullptr;
  RowPairRoutine rowPair = nullptr;
  GroupRoutine groupEven = nullptr;
  GroupRoutine groupOdd = nullptr;
  // Line doubling: the family's routines run by the doubling method, and the method in use or
  // being measured.
  GroupRoutine innerEven = nullptr;
  GroupRoutine innerOdd = nullptr;
  DoublingMethod doublingMethod = nullptr;

  // Whether the packed routines take their 256-bit steps: CpuFlags() has AVX2.
  bool wideVectors = false;

  uint32_t granularity = 2;
  uint32_t groupSize = 4;
  uint32_t groupMask = 3;

  uint32_t* alignmentTuning = nullptr;
  uint32_t* doublingTuning = nullptr;
  bool tuningSuspended = false;
  uint32_t rowPairStart = 0;

  // Two rows for converting once and copying twice; one block, grown and never shrunk.
  uint8_t* scratch = nullptr;
  uint32_t scratchRowBytes = 0;
};

extern ConversionContext Conversion;

}  // namespace vexa
