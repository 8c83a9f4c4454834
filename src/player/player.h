// The player's life after its options are read: one window, the named videos one after
// another in it with their sound, the closing clip, and the summary.
#pragma once

#include "player/startup.h"

namespace vexa {

inline constexpr char kWindowClassName[] = "VexaWin";
inline constexpr char kWindowTitle[] = "Vexa Video Player";
inline constexpr char kErrorCaption[] = "Vexa Error";
inline constexpr uint32_t kClosingClipMilliseconds = 2250;

// Registers the player's window class (the cursor hidden with /C); false when it cannot be.
bool RegisterPlayerWindowClass(bool hideCursor);

// Plays what startup names and returns the exit code: 0 after playback, 1 after an error or the
// choice to look for a new version.
int RunPlayer(const Startup& startup);

}  // namespace vexa
