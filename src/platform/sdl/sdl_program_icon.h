// The program's icon for its windows: the drawing of the desktop's icon, made at build time.
#pragma once

#include <cstdint>

namespace vexa::platform::sdl {

// The side in pixels, chosen by make_icon.
extern const int kProgramIconSide;
// kProgramIconSide rows of kProgramIconSide pixels, top row first; each R, G, B, alpha.
extern const uint8_t kProgramIconPixels[];

}  // namespace vexa::platform::sdl
