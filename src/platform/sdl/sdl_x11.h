// What SDL does not tell of the X server under it.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace vexa::platform::sdl {

// Whether handle names a window on the X server that shows window; false off X11.
bool X11WindowExists(SDL_Window* window, uintptr_t handle);

}  // namespace vexa::platform::sdl
