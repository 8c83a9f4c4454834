// The SDL video subsystem, started once on first use by any service that needs a display.
#pragma once

namespace vexa::platform::sdl {

// False when no display can be reached; the services then report no screen and no windows.
bool VideoReady();

}  // namespace vexa::platform::sdl
