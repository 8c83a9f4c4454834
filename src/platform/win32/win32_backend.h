// The backend on the system's own services, for Windows.
#pragma once

#include "platform/platform.h"

namespace vexa::platform::win32 {

Platform& Backend();

// The services, one unit each.
Clock& ClockInstance();
Desktop& DesktopInstance();
WindowSystem& WindowsInstance();
Shell& ShellInstance();
MessageSource& MessagesInstance();
Gdi& GdiInstance();
Libraries& DirectDrawLibrariesInstance();
Cursor& CursorInstance();
WaveOut& WaveOutInstance();
SoundLibraries& SoundLibrariesInstance();
WindowWalk& WindowWalkInstance();

}  // namespace vexa::platform::win32
