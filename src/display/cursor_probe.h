// Keeping a cursor that software draws into the screen memory from damaging frames written
// straight into that memory.
#pragma once

#include "display/display_buffer.h"

namespace vexa {

// 1 when the cursor is drawn into the screen memory, 0 otherwise (also without a mouse or
// when the primary surface cannot be locked).
int ProbeCursorType(platform::DirectDrawSurface* primary, platform::CursorHandle cursor);

// Hides the cursor while it is over the buffer's frame on the screen, counting the hides, and
// shows it again as often.
void HideCursorOverFrame(DisplayBuffer* buffer);
void ShowHiddenCursor(DisplayBuffer* buffer);

}  // namespace vexa
