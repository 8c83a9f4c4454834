// What SDL does not tell of the X server under it.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace vexa::platform::sdl {

// Whether handle names a window on the X server that shows window; false off X11.
bool X11WindowExists(SDL_Window* window, uintptr_t handle);
// Sets held to whether a Shift key is down now on the X server that shows window; false off
// X11.
bool X11ShiftState(SDL_Window* window, bool* held);

}  // namespace vexa::platform::sdl
