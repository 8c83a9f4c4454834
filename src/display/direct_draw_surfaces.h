// The process's DirectDraw object and primary surface, shared by reference counts, the
// capability query, overlay and off-screen surfaces, and the overlay's place on the screen.
#pragma once

#include <cstdint>

#include "display/display_buffer.h"

namespace vexa {

// Capability bits in the StretchClass layout, for each effects capability.
uint32_t OverlayCapsOf(uint32_t fxCaps);
uint32_t BlitCapsOf(uint32_t fxCaps);

// Takes a reference on the DirectDraw object, creating it (and changing the display mode when
// change is set and a request is complete) at the first; false when no reference was taken.
bool LoadDirectDraw(platform::Window* window, uint32_t change);
// Drops a reference; the last releases the primary surface and the object.
void ReleaseDirectDraw();
void QueryDisplayCaps();

// New surfaces filled with black for format code; null on any failure.
platform::DirectDrawSurface* CreateOverlaySurface(uint32_t fourcc, uint32_t width, uint32_t height,
                                                  int32_t formatCode);
// kind: kOffscreenVideoMemory, kOffscreenSystemMemory or a FOURCC.
inline constexpr uint32_t kOffscreenVideoMemory = 0;
inline constexpr uint32_t kOffscreenSystemMemory = 1;
platform::DirectDrawSurface* CreateOffscreenSurface(uint32_t kind, uint32_t width, uint32_t height,
                                                    int32_t formatCode);

// state: 0 keeps the overlay's visibility, 1 hides it, 2 shows it; then places it.
void RefreshOverlay(DisplayBuffer* buffer, int state);

}  // namespace vexa
