// The platform seam: every service the engine and the player take from the operating system.
// The backend is chosen once per process by VEXA_PLATFORM: the real one (the default: "sdl", or
// "win32" on Windows) or, except on Windows, "sim" (deterministic and driven by tests).
#pragma once

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/desktop.h"
#include "platform/direct_draw.h"
#include "platform/direct_sound.h"
#include "platform/gdi.h"
#include "platform/message_loop.h"
#include "platform/shell.h"
#include "platform/wave_out.h"
#include "platform/window.h"
#include "platform/window_walk.h"

namespace vexa::platform {

struct Platform {
  const char* name;
  Clock* clock;
  Desktop* desktop;
  WindowSystem* windows;
  Shell* shell;
  MessageSource* messages;
  Gdi* gdi;
  Libraries* libraries;  // where DirectDraw is loaded from
  Cursor* cursor;
  WaveOut* waveOut;
  SoundLibraries* soundLibraries;  // where DirectSound is loaded from
  WindowWalk* windowWalk;
};

Platform& GetPlatform();
bool IsSimulated();

}  // namespace vexa::platform
