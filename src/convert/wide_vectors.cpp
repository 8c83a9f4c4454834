/*
 * Tests the processor for AVX2 once, on the first query, and combines that fixed answer with a
 * switch that can change between queries.
 */
#include "convert/wide_vectors.h"

namespace vexa {

namespace {

bool TestProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool allowed = true;

}  // namespace

bool WideVectorsInUse() {
  static const bool present = TestProcessor();
  return present && allowed;
}

void AllowWideVectors(bool allow) {
  allowed = allow;
}

}  // namespace vexa
