// Whole videos made by our own encoders, for tests that need real inter frames: a picture whose
// upper half pans, with a moving box, over a lower half that stands still (and an alpha plane
// when asked), key frames at a given interval, and a sound track of a sweeping tone.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/audio_encoder.h"

namespace vexa::testing {

struct EncodedMovieSpec {
  char revision = 'i';
  uint32_t width = 48, height = 32;
  uint32_t frames = 30;
  uint32_t rateNumerator = 10, rateDenominator = 1;
  uint32_t keyInterval = 8;
  bool alpha = false;
  bool sound = false;  // mono, 8000 Hz
  uint32_t soundRate = 8000;
};

struct EncodedMovie {
  std::vector<uint8_t> image;
  std::vector<uint32_t> keyFrames;  // numbers from 1
  EncodedAudioTrack track;          // the sound track, when there is one
};

EncodedMovie BuildEncodedMovie(const EncodedMovieSpec& spec);

}  // namespace vexa::testing
