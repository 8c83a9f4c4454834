// Files dropped on the player's windows from other programs: SDL's drop events, one a file,
// gathered into one drop each.
#pragma once

#include <SDL.h>

#include "platform/dropped_files.h"
#include "platform/window_messages.h"

namespace vexa::platform::sdl {

class SdlWindow;

// Drops reach only the windows that accept them.
void AcceptDrops(SdlWindow* window, bool accept);
// Takes one of SDL's drop events; true with a kWmDropFiles message once a drop is complete.
bool ConvertDropEvent(const SDL_DropEvent& event, Message* message);
DroppedFiles& Drops();

}  // namespace vexa::platform::sdl
