// The processor's time-stamp counter, used only to tune the converters.
#pragma once

#include <cstdint>

namespace vexa {

// 0 not probed, 1 usable, -1 reading it faults (or the processor has none).
int CycleCounterState();

// Reads the counter once under a guard that survives a fault and records the outcome.
void ProbeCycleCounter();

// Low 32 bits of the counter; only meaningful while the state is 1.
uint32_t ReadCycleCounter();

}  // namespace vexa
