#include "checkasm.h"

#include <cstring>

namespace vexa::simd {

namespace {

bool benchmarking = false;

}  // namespace

std::vector<Level> Levels() {
  static const Level kLevels[] = {{"plain", 0},
                                  {"sse2", kCpuSse2},
                                  {"ssse3", kCpuSse2 | kCpuSsse3},
                                  {"sse4.1", kCpuSse2 | kCpuSsse3 | kCpuSse41},
                                  {"avx2", kCpuSse2 | kCpuSsse3 | kCpuSse41 | kCpuAvx2},
                                  {"bmi2", kCpuSse2 | kCpuSsse3 | kCpuSse41 | kCpuAvx2 | kCpuBmi2}};
  // Each level as far as the processor has it: one with BMI2 but no AVX2 still tries BMI2.
  std::vector<Level> levels;
  for (const Level& level : kLevels) {
    const uint32_t flags = level.flags & ProcessorCpuFlags();
    if (levels.empty() || levels.back().flags != flags) levels.push_back({level.name, flags});
  }
  return levels;
}

bool Benchmarking() {
  return benchmarking;
}

}  // namespace vexa::simd

// The harness's own entry: --bench adds the speeds.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bench") == 0) vexa::simd::benchmarking = true;
  }
  return RUN_ALL_TESTS();
}
