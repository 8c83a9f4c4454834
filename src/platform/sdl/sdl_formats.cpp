/*
 * Maps a pixel layout to the SDL format used for textures and conversions, trying the fourcc
 * first, then the two 16-bit layouts, then the colour masks.
 */
#include "platform/sdl/sdl_formats.h"

#include <SDL.h>

namespace vexa::platform::sdl {

uint32_t SdlFormatOf(const PixelLayout& layout) {
  switch (layout.fourcc) {
    case kFourCcYV12:
      return SDL_PIXELFORMAT_YV12;
    case kFourCcYUY2:
      return SDL_PIXELFORMAT_YUY2;
    case kFourCcUYVY:
      return SDL_PIXELFORMAT_UYVY;
    default:
      break;
  }
  if (layout == kLayout565) return SDL_PIXELFORMAT_RGB565;
  if (layout == kLayout555) return SDL_PIXELFORMAT_RGB555;
  // Windows names masks of a little-endian value, SDL bytes in memory order for 24 bits.
  if (layout.bits == 24)
    return layout.red == 0xFF0000 ? SDL_PIXELFORMAT_BGR24 : SDL_PIXELFORMAT_RGB24;
  // Red at 0xFF0000 and blue at 0xFF read as 0xXXRRGGBB; the next test takes the swapped order.
  // Green is not compared.
  if (layout.bits == 32 && layout.red == 0xFF0000 && layout.blue == 0xFF)
    return SDL_PIXELFORMAT_XRGB8888;
  if (layout.bits == 32 && layout.red == 0xFF && layout.blue == 0xFF0000)
    return SDL_PIXELFORMAT_XBGR8888;
  return 0;
}

}  // namespace vexa::platform::sdl
