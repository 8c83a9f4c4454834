// Whether the packed-integer (vector) routines are in use, process-wide.
#pragma once

#include <cstdint>

namespace vexa {

// 1 when the processor has the packed-integer instructions our vector routines need (SSE2, as
// CpuFlags() allows) and the movie's flags do not hold MOVIE_NO_MMX; set by UpdateMmxState.
// Process-wide: the decoder and the converters set and read it from one thread.
extern int MmxInUse;

void UpdateMmxState(uint32_t movieFlags);

// The processor test, 1 or 0: whether CpuFlags() has SSE2 (the seam caches what the processor has).
int ProcessorHasPackedIntegers();

}  // namespace vexa
