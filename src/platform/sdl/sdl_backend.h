// The real backend on SDL2.
#pragma once

#include "platform/platform.h"

namespace vexa::platform::sdl {

Platform& Backend();

}  // namespace vexa::platform::sdl
