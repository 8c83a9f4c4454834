// How the engine's two clients rank themselves when a service thread polls them.
#pragma once

#include <cstdint>

#include "input/input_service.h"

namespace vexa {

// A reading client below half of its fill target stays ready, the emptiest ring first, tick
// after tick and within a tick; otherwise it is ready once a tick (lastTick: the tick it was
// last served at), below any half-empty ring.
inline uint32_t ReadingClientPriority(const InputService& input, uint32_t lastTick, uint32_t tick) {
  const uint32_t fill = FillLevel(input);
  if (fill < 50) return 0xFFFFFFFF - fill;
  return lastTick == tick ? 0 : 0x80000000 - lastTick;
}

// A sound client is ready once a tick, the movie served longest ago first.
inline uint32_t SoundClientPriority(uint32_t lastTick, uint32_t tick) {
  return lastTick == tick ? 0 : 0xFFFFFFFF - lastTick;
}

}  // namespace vexa
