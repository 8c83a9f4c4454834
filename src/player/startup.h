// Reading the player's arguments into its options and the list of names to play.
#pragma once

#include <string>
#include <vector>

#include "player/options.h"

namespace vexa {

struct Startup {
  PlayerOptions options;
  std::vector<std::string> names;  // as taken from the command line, in order
  bool listMode = false;
  std::string error;  // for kError
};

enum class StartupResult { kPlay, kHelp, kError };

// arguments excludes the program name.
StartupResult ReadStartup(const std::vector<std::string>& arguments, const OptionSources& sources,
                          Startup* startup);

}  // namespace vexa
