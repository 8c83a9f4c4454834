#include "platform/sdl/sdl_backend.h"

namespace vexa::platform::sdl {

Clock& SdlClockInstance();
Desktop& SdlDesktopInstance();
WindowSystem& SdlWindowsInstance();
Shell& SdlShellInstance();
MessageSource& SdlMessagesInstance();

Platform& Backend() {
  static Platform platform{"sdl", &SdlClockInstance(), &SdlDesktopInstance(),
                           &SdlWindowsInstance(), &SdlShellInstance(), &SdlMessagesInstance()};
  return platform;
}

}  // namespace vexa::platform::sdl
