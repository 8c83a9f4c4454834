// The player's settings, read once at start from the built-in and the process command line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/command_line.h"

namespace vexa {

struct ModeRequest {
  int32_t width;
  int32_t height;
  // 16, 24, 32 or 8 bits, or the fallback codes 1 (at least high colour), 2 (true colour if
  // possible) and 3 (true colour only).
  int32_t depth;
};

struct PlayerOptions {
  int32_t loopCount = 1;
  int32_t parentWindow = 0;
  int32_t rateNumerator = -1, rateDenominator = -1;
  int32_t soundTrack = 0;
  int32_t simulatedReadSpeed = 0;
  int32_t readBufferSize = -1;
  int32_t disabledControls = 0;
  int32_t windowStyle = 0;
  int32_t alwaysOnTop = 0;
  bool useWaveOut = false;
  bool showSummary = false;
  bool showStatistics = false;
  bool keepPlayingWithoutFocus = false;
  bool blackBackground = false;
  bool hideCursor = false;
  int32_t displayX = -3000, displayY = -3000;
  int32_t widthNumerator = 0, widthDenominator = 0;
  int32_t heightNumerator = 0, heightDenominator = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  bool hasModeRequest = false;
  ModeRequest modeRequest = {};
  uint32_t openFlags = 0;
  uint32_t bufferFlags = 0;
};

// Where the settings come from besides the process command line.
struct OptionSources {
  std::string builtin;                     // string resource 1, "~" padding included
  std::function<std::string()> quickPlay;  // the profile's extra switches for "/!"
  int32_t screenWidth = 0, screenHeight = 0;
};

enum class OptionsResult { kOk, kHelp, kTooLong };

// Reads every switch out of the built-in part followed by processCommandLine; what stays in
// line afterwards is the list of names. kHelp when a switch is left over or no name is given.
OptionsResult ReadPlayerOptions(const std::string& processCommandLine, const OptionSources& sources,
                                PlayerOptions* options, CommandLine* line);

// The sources of a real run: this program's built-in command line, the user's profile and the
// platform's screen metrics.
OptionSources SystemOptionSources();

inline constexpr char kTooLongMessage[] =
    "The command line is too long: it must fit in 1023 characters.";

}  // namespace vexa
