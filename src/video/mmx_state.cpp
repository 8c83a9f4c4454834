#include "video/mmx_state.h"

#include <atomic>

#include "format/movie_flags.h"

namespace vexa {

int MmxInUse = 0;

namespace {

// Every caller computes the same values for the same flags, from any thread.
std::atomic<int> processorTest{-1};

int TestProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2") ? 1 : 0;
#else
  return 0;  // other processors keep the plain routines
#endif
}

}  // namespace

int ProcessorHasPackedIntegers() {
  int test = processorTest.load(std::memory_order_relaxed);
  if (test < 0) {
    test = TestProcessor();
    processorTest.store(test, std::memory_order_relaxed);
  }
  return test;
}

void UpdateMmxState(uint32_t movieFlags) {
  MmxInUse = (ProcessorHasPackedIntegers() == 1 && (movieFlags & MOVIE_NO_MMX) == 0) ? 1 : 0;
}

}  // namespace vexa
