// Where a movie's time went: the summary of the whole run and the record of its last frames.
#pragma once

#include <cstdint>

#include "engine/movie.h"
#include "engine/playback_summary.h"

namespace vexa {

// Null arguments are ignored.
void FillSummary(Movie* movie, PlaybackSummary* summary);
// window: the frames the record covers; 0 (or not below wholeFps) asks for wholeFps - 1.
void GetRunningStats(Movie* movie, RunningStats* record, uint32_t window);

}  // namespace vexa
