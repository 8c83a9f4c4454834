// vexaplay: plays Vexa videos.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "player/help_text.h"
#include "player/player.h"
#include "player/startup.h"
#include "player/version.h"

int main(int argc, char** argv) {
  using namespace vexa;
  // The search ends at "--", after which "--version" is a file name. It runs before the platform
  // is asked for, so the version prints without a desktop object.
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (std::string(argv[i]) == "--version") {
      std::printf("vexaplay %s (built %s)\n", kVersionText, BuildDate().c_str());
      // printf may only fill a buffer, so a failed write can first show at the flush; the exit
      // status then reports it.
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
  }
  platform::Desktop& desktop = *platform::GetPlatform().desktop;
  Startup startup;
  const StartupResult result =
      ReadStartup(std::vector<std::string>(argv + 1, argv + argc), SystemOptionSources(), &startup);
  // An error is shown before the window class is registered, so it is reported even where
  // registration would fail.
  if (result == StartupResult::kError) {
    desktop.MessageBox(kErrorCaption, startup.error.c_str(), platform::kMessageBoxIconError);
    return 1;
  }
  // The class is registered before the help check: a failed registration ends the program
  // without a word.
  if (!RegisterPlayerWindowClass(startup.options.hideCursor)) return 1;
  if (result == StartupResult::kHelp) {
    desktop.MessageBox(kHelpCaption, kHelpText, platform::kMessageBoxIconInformation);
    return 1;
  }
  return RunPlayer(startup);
}
