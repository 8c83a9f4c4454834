// The program's icon for its windows: the drawing of the desktop's icon, made at build time.
#pragma once

#include <cstdint>

namespace vexa::platform::sdl {

inline constexpr int kProgramIconSide = 64;
// kProgramIconSide rows of kProgramIconSide pixels, top row first; each R, G, B, alpha.
extern const uint8_t kProgramIconPixels[kProgramIconSide * kProgramIconSide * 4];

}  // namespace vexa::platform::sdl
