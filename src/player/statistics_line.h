// The run-time statistics line drawn above the picture with /Q.
#pragma once

#include <string>

#include "engine/playback_summary.h"

namespace vexa {

// The widest line the band is sized for (its first 100 characters are measured).
inline constexpr char kStatisticsSample[] =
    "Fre: 2000, FPS: 100.0, Buf: 100%, Vid: 55%, Aud: 55%, Blit: 55%, Read: 55%, Back: 55%, "
    "Rate: 1000000";

// "Fr: %i, FPS: %i.%0i, Buf: %i%%, ..." from the record of the last second of frames.
std::string StatisticsLine(const RunningStats& stats);

}  // namespace vexa
