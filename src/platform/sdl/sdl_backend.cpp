#include "platform/sdl/sdl_backend.h"

namespace vexa::platform::sdl {

Clock& SdlClockInstance();
Desktop& SdlDesktopInstance();

Platform& Backend() {
  static Platform platform{"sdl", &SdlClockInstance(), &SdlDesktopInstance()};
  return platform;
}

}  // namespace vexa::platform::sdl
