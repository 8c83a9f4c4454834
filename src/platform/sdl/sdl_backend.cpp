/*
 * Gathers the SDL services into the one Platform table that the rest of the program calls through.
 * The table is built on the first Backend call, which also constructs the display, since the GDI
 * and DirectDraw entries belong to it.
 */
#include "platform/sdl/sdl_backend.h"

#include "platform/sdl/sdl_display.h"

namespace vexa::platform::sdl {

Clock& SdlClockInstance();
Desktop& SdlDesktopInstance();
WindowSystem& SdlWindowsInstance();
Shell& SdlShellInstance();
MessageSource& SdlMessagesInstance();
Cursor& SdlCursorInstance();
WaveOut& SdlWaveOutInstance();
SoundLibraries& SdlSoundLibrariesInstance();
WindowWalk& SdlWindowWalkInstance();

Platform& Backend() {
  // The entries are positional and must follow the field order of Platform.
  static Platform platform{"sdl",
                           &SdlClockInstance(),
                           &SdlDesktopInstance(),
                           &SdlWindowsInstance(),
                           &SdlShellInstance(),
                           &SdlMessagesInstance(),
                           &Display().gdi(),
                           &Display().direct_draw().libraries(),
                           &SdlCursorInstance(),
                           &SdlWaveOutInstance(),
                           &SdlSoundLibrariesInstance(),
                           &SdlWindowWalkInstance()};
  return platform;
}

}  // namespace vexa::platform::sdl
