// Whether the packed-integer (vector) routines are in use, process-wide.
#pragma once

#include <cstdint>

namespace vexa {

// 1 when the processor has the packed-integer instructions our vector routines need and the
// movie's flags do not hold MOVIE_NO_MMX; set by UpdateMmxState.
extern int MmxInUse;

void UpdateMmxState(uint32_t movieFlags);

// The cached processor test: -1 before the first test, then 1 or 0.
int ProcessorHasPackedIntegers();

}  // namespace vexa
