/*
 * Starts a process-wide flag at 0 and recomputes it from the processor test and each movie's
 * flags.
 */
#include "video/mmx_state.h"

#include "base/cpu_flags.h"
#include "format/movie_flags.h"

namespace vexa {

int MmxInUse = 0;

int ProcessorHasPackedIntegers() {
  return (CpuFlags() & kCpuSse2) != 0 ? 1 : 0;
}

void UpdateMmxState(uint32_t movieFlags) {
  MmxInUse = (ProcessorHasPackedIntegers() == 1 && (movieFlags & MOVIE_NO_MMX) == 0) ? 1 : 0;
}

}  // namespace vexa
