// Chooses how a pass's quantised coefficients are split into runs of one bit width each.
#pragma once

#include <cstdint>
#include <vector>

namespace vexa {

struct AudioRun {
  uint32_t groups;  // as coded: 1 or an entry of kRunLengthTable (the last run may pass the end)
  uint32_t width;   // bits per value, 0 when every value is 0
};

// The runs of whole groups of 8 values (the last group may be short) that code count values
// with the fewest bits: a run costs its length code and width, and for a nonzero width that many
// bits per value and a sign bit per nonzero value. Magnitudes are at most 32767.
std::vector<AudioRun> PlanAudioRuns(const int32_t* values, uint32_t count);

}  // namespace vexa
