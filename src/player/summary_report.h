// The text of the playback summary box.
#pragma once

#include <cstdint>
#include <string>

#include "engine/playback_summary.h"

namespace vexa {

inline constexpr char kSummaryCaption[] = "Vexa Playback Summary";

struct DisplayModeInfo {
  int32_t width, height, bits;
};

// The report on a run with at least one frame played. A playback time of 0 shows the obtained
// rate and the percentages as 0.0.
std::string FormatSummaryReport(const PlaybackSummary& summary, const char* blitStyleName,
                                const DisplayModeInfo& mode);

// "1 millisecond", "59 seconds", "1 minute 1 second", "2 hours 1 minute".
std::string TimeText(uint32_t milliseconds);

}  // namespace vexa
