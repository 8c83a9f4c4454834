// A sound driver on the simulated device: chunks of 50 ms are queued on a device that plays them
// as a clock runs, and a device that runs dry reports an underrun.
#pragma once

#include "sound/sound_track.h"

namespace vexa {

// The argument is the platform::Clock the devices run on; null takes the platform's clock.
OpenSoundDeviceFn SimSoundDriverProvider(void* clock);

}  // namespace vexa
