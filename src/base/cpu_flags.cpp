#include "base/cpu_flags.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace vexa {

namespace {

uint32_t DetectFeatures() {
  uint32_t flags = 0;
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) flags |= kCpuSse2;
  if (__builtin_cpu_supports("ssse3")) flags |= kCpuSsse3;
  if (__builtin_cpu_supports("sse4.1")) flags |= kCpuSse41;
  if (__builtin_cpu_supports("avx2")) flags |= kCpuAvx2;
  // The BMI2 forms use the first set of bit instructions too (counting trailing zeros), which
  // every processor with the second has.
  if (__builtin_cpu_supports("bmi2") && __builtin_cpu_supports("bmi")) flags |= kCpuBmi2;
#endif
  return flags;
}

// VEXA_CPU_MASK, or every feature when it is unset; a value that is not a number is ignored.
uint32_t EnvironmentMask() {
  const char* text = std::getenv("VEXA_CPU_MASK");
  if (text == nullptr || *text == '\0') return ~0u;
  char* end = nullptr;
  const unsigned long mask = std::strtoul(text, &end, 0);
  if (*end != '\0') {
    std::fprintf(stderr, "VEXA_CPU_MASK=%s is not a number; every processor feature is used\n",
                 text);
    return ~0u;
  }
  return static_cast<uint32_t>(mask);
}

struct Seam {
  const uint32_t processor = DetectFeatures();
  const uint32_t environment = EnvironmentMask();
  // Members initialise in declaration order, so both words must stay above this one.
  std::atomic<uint32_t> inUse{processor & environment};
  std::mutex tablesLock;
  std::vector<std::pair<void (*)(void*), void*>> tables;
};

Seam& GetSeam() {
  static Seam seam;
  return seam;
}

}  // namespace

uint32_t ProcessorCpuFlags() {
  return GetSeam().processor;
}

uint32_t CpuFlags() {
  return GetSeam().inUse.load(std::memory_order_relaxed);
}

void SetCpuMask(uint32_t mask) {
  Seam& seam = GetSeam();
  // Stored before the callbacks run, because FormTable's Rechoose reads it back through
  // CpuFlags(). Starting from the two fixed words lets a later ~0u restore what an earlier mask
  // removed.
  seam.inUse.store(seam.processor & seam.environment & mask, std::memory_order_relaxed);
  std::lock_guard lock(seam.tablesLock);
  for (const auto& [rechoose, table] : seam.tables) rechoose(table);
}

void OnCpuMaskChange(void (*rechoose)(void* table), void* table) {
  Seam& seam = GetSeam();
  std::lock_guard lock(seam.tablesLock);
  seam.tables.emplace_back(rechoose, table);
}

}  // namespace vexa
