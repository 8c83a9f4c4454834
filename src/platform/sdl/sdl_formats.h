// SDL's names of our pixel layouts.
#pragma once

#include <cstdint>

#include "platform/pixel_buffer.h"

namespace vexa::platform::sdl {

// 0 for a layout SDL has no name for.
uint32_t SdlFormatOf(const PixelLayout& layout);

}  // namespace vexa::platform::sdl
