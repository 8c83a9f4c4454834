/*
 * Gathers the Win32 service singletons, with the name "win32", into one Platform; the table is
 * built on the first call, and every later call returns a reference to that same object.
 */
#include "platform/win32/win32_backend.h"

namespace vexa::platform::win32 {

Platform& Backend() {
  static Platform platform{"win32",
                           &ClockInstance(),
                           &DesktopInstance(),
                           &WindowsInstance(),
                           &ShellInstance(),
                           &MessagesInstance(),
                           &GdiInstance(),
                           &DirectDrawLibrariesInstance(),
                           &CursorInstance(),
                           &WaveOutInstance(),
                           &SoundLibrariesInstance(),
                           &WindowWalkInstance()};
  return platform;
}

}  // namespace vexa::platform::win32
