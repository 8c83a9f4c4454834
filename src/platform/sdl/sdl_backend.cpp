#include "platform/sdl/sdl_backend.h"

namespace vexa::platform::sdl {

Clock& SdlClockInstance();
Desktop& SdlDesktopInstance();
WindowSystem& SdlWindowsInstance();
Shell& SdlShellInstance();

Platform& Backend() {
  static Platform platform{"sdl", &SdlClockInstance(), &SdlDesktopInstance(),
                           &SdlWindowsInstance(), &SdlShellInstance()};
  return platform;
}

}  // namespace vexa::platform::sdl
