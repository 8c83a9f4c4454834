// The one sound driver a process opens its tracks with.
#pragma once

#include <cstdint>

#include "sound/sound_track.h"

namespace vexa {

class SoundDriverChoice {
 public:
  // Takes the provider's driver; refused (0) for a null provider, or for a different provider
  // once any track has been opened. Returns 1 when a driver is chosen.
  int Select(SoundDriverProvider provider, void* argument);
  OpenSoundDeviceFn open() const { return open_; }
  // Counts a track whose ring was made; a choice cannot change after that.
  void CountOpenedTrack() { ++openedTracks_; }

 private:
  SoundDriverProvider provider_ = nullptr;
  OpenSoundDeviceFn open_ = nullptr;
  uint32_t openedTracks_ = 0;
};

// The process's choice.
SoundDriverChoice& ProcessSoundDriver();
int SelectSoundDriver(SoundDriverProvider provider, void* argument);

}  // namespace vexa
