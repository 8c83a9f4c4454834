// The engine-wide millisecond clock, on the chosen platform's time sources; it never runs
// backwards.
#pragma once

#include <cstdint>

namespace vexa {

uint32_t ReadMilliseconds();

}  // namespace vexa
