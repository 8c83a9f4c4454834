// Feeds arbitrary bytes to the WAV reader.
#include <cstddef>
#include <cstdint>

#include "media/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexa::WavSound sound;
  if (!vexa::ReadWav(data, size, &sound).empty()) return 0;
  // What the reader accepts is what the encoder relies on.
  const bool sane = (sound.channels == 1 || sound.channels == 2) && sound.rate > 0 &&
                    (sound.bitsPerSample == 8 || sound.bitsPerSample == 16) &&
                    sound.samples.size() % sound.channels == 0;
  if (!sane) __builtin_trap();
  return 0;
}
