// Changing the display's resolution and depth for full-screen playback, through GDI or
// through DirectDraw, trying the depths of a depth code in order.
#pragma once

#include <cstdint>

#include "platform/direct_draw.h"
#include "platform/window.h"

namespace vexa {

// Depth codes beside the plain depths 8, 16, 24 and 32.
inline constexpr uint32_t kDepthAtLeastHighColour = 1;  // 16, 32, 24
inline constexpr uint32_t kDepthTryTrueColour = 2;      // 32, 24, 16
inline constexpr uint32_t kDepthTrueColourOnly = 3;     // 32, 24

// Recorded for the next open with BUFFER_MODE_CHANGE.
void RequestDisplayMode(int32_t width, int32_t height, uint32_t depthCode);
bool ModeRequestComplete();
void ClearModeRequest();

// The candidate after current (start with current = the code itself); last says there is none
// after it.
uint32_t NextDepth(uint32_t depthCode, uint32_t current, bool* last);

// 0 while DirectDraw is in use; otherwise applies a complete request when change is set,
// measures the display and takes a mode reference.
int ChangeDisplayModeGdi(platform::Window* window, uint32_t change);
// Drops a mode reference; the last one restores a changed mode.
void ReleaseDisplayMode();
// Tries the request's depths on a DirectDraw object with the exclusive level set.
void RunDirectDrawDepthSequence(platform::DirectDraw* directDraw, platform::Window* window);

}  // namespace vexa
