#include "platform/sdl/sdl_video.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

namespace vexa::platform::sdl {

bool VideoReady() {
  static std::once_flag started;
  static bool ready = false;
  std::call_once(started, [] {
    // Without a Wayland session, asking for one only prints an error. Windows in memory are
    // made only when SDL_VIDEODRIVER asks for them: a player without a display says so rather
    // than playing where nobody sees it.
    if (std::getenv("WAYLAND_DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    }
    ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  });
  return ready;
}

}  // namespace vexa::platform::sdl
