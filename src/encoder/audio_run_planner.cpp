#include "encoder/audio_run_planner.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "audio/audio_format.h"

namespace vexa {

namespace {

constexpr uint32_t kLongestRun = 64;  // groups

// Bits of a run's length: the flag alone for one group, else the flag and a 4-bit code; 0 for
// a length no code gives.
constexpr uint32_t LengthBits(uint32_t groups) {
  if (groups == 1) return kRunFlagBits;
  for (uint32_t length : kRunLengthTable) {
    if (length == groups) return kRunFlagBits + kRunCodeBits;
  }
  return 0;
}

}  // namespace

std::vector<AudioRun> PlanAudioRuns(const int32_t* values, uint32_t count) {
  const uint32_t groups = (count + kRunGroup - 1) / kRunGroup;
  std::vector<uint32_t> width(groups), nonzero(groups), size(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t from = g * kRunGroup, to = std::min(from + kRunGroup, count);
    uint32_t top = 0;
    for (uint32_t i = from; i < to; ++i) {
      const uint32_t magnitude = static_cast<uint32_t>(std::abs(values[i]));
      top = std::max(top, magnitude);
      nonzero[g] += magnitude != 0 ? 1 : 0;
    }
    width[g] = static_cast<uint32_t>(std::bit_width(top));
    size[g] = to - from;
  }
  // best[g]: the fewest bits for groups g onwards, taking runs[g] first.
  std::vector<uint64_t> best(groups + 1, 0);
  std::vector<AudioRun> first(groups);
  for (uint32_t g = groups; g-- > 0;) {
    uint32_t top = 0, values = 0, nonzeros = 0;
    best[g] = UINT64_MAX;
    for (uint32_t length = 1; length <= kLongestRun; ++length) {
      if (g + length <= groups) {
        top = std::max(top, width[g + length - 1]);
        values += size[g + length - 1];
        nonzeros += nonzero[g + length - 1];
      }
      const uint32_t lengthBits = LengthBits(length);
      if (lengthBits == 0) continue;
      const uint64_t bits = lengthBits + kWidthBits +
                            (top > 0 ? uint64_t{top} * values + nonzeros : 0) +
                            best[std::min(g + length, groups)];
      if (bits < best[g]) {
        best[g] = bits;
        first[g] = {length, top};
      }
      if (g + length >= groups) break;  // longer runs are cut to the same end
    }
  }
  std::vector<AudioRun> runs;
  for (uint32_t g = 0; g < groups; g += first[g].groups) runs.push_back(first[g]);
  return runs;
}

}  // namespace vexa
