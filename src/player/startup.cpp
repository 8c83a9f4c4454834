/*
 * Joins the arguments into one command line, has the options read from it, and takes the names to
 * play from the line that ReadPlayerOptions filled, returning early on an error or a call for
 * help.
 */
#include "player/startup.h"

#include "player/argv.h"

namespace vexa {

StartupResult ReadStartup(const std::vector<std::string>& arguments, const OptionSources& sources,
                          Startup* startup) {
  std::string processCommandLine;
  if (!BuildProcessCommandLine(arguments, &processCommandLine, &startup->error)) {
    return StartupResult::kError;
  }
  CommandLine line;
  switch (ReadPlayerOptions(processCommandLine, sources, &startup->options, &line)) {
    case OptionsResult::kTooLong:
      startup->error = kTooLongMessage;
      return StartupResult::kError;
    case OptionsResult::kHelp:
      return StartupResult::kHelp;
    case OptionsResult::kOk:
      break;
  }
  startup->names.clear();
  for (std::string name; line.TakeFileName(&name);) {
    // Settled at the first name alone: more must follow it on the line, and it must not be empty.
    if (startup->names.empty()) startup->listMode = !line.IsBlank() && !name.empty();
    startup->names.push_back(name);
  }
  return StartupResult::kPlay;
}

}  // namespace vexa
