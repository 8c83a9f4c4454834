// The player's keys that move through a video: Left and Right by 5 seconds, Page Up and Page
// Down by 30, Home to the first frame, and "," one frame back while paused. Every move lands
// exactly on its frame, clamped to the video; made while paused, the frame is shown and the
// video stays paused, as a step with Enter does.
#pragma once

#include <cstdint>

#include "engine/movie.h"

namespace vexa {

// A key press (a virtual key of kWmKeyDown). The seeking keys do nothing when /U disables the
// pause and step keys (bit 1) or the skip key (bit 2).
void OnSeekKey(Movie* movie, uintptr_t virtualKey, uint32_t disabledControls, bool userPaused);
// The "," character: one frame back while the user has paused; disabled with the step keys.
void OnStepBackKey(Movie* movie, uint32_t disabledControls, bool userPaused);

}  // namespace vexa
