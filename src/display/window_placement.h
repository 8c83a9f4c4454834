// Placing the frame inside the window so that it lands on the screen with aligned rows.
#pragma once

#include <cstdint>

#include "display/display_buffer.h"

namespace vexa {

// Adjusts a proposed window position; either pointer may be null.
void AlignWindowPosition(DisplayBuffer* buffer, int32_t* x, int32_t* y);
// The frame's top-left is at client position (x, y); 0 for a null buffer.
int SetDisplayBufferPosition(DisplayBuffer* buffer, int32_t x, int32_t y);

}  // namespace vexa
