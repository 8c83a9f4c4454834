/*
 * Keeps the process's single sound driver choice, which can pass to another provider only while no
 * track has been counted as opened.
 */
#include "sound/driver_choice.h"

namespace vexa {

int SoundDriverChoice::Select(SoundDriverProvider provider, void* argument) {
  if (provider == nullptr) return 0;
  // The same provider may be asked again at any time.
  if (provider_ != nullptr && provider != provider_ && openedTracks_ > 0) return 0;
  provider_ = provider;
  if (OpenSoundDeviceFn open = provider(argument)) open_ = open;
  return open_ != nullptr ? 1 : 0;
}

SoundDriverChoice& ProcessSoundDriver() {
  static SoundDriverChoice choice;
  return choice;
}

int SelectSoundDriver(SoundDriverProvider provider, void* argument) {
  return ProcessSoundDriver().Select(provider, argument);
}

}  // namespace vexa
