// Codes one audio block: forward transform, band scales, quantisation and run coding.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_format.h"
#include "encoder/audio_block_writer.h"
#include "encoder/audio_forward_transform.h"

namespace vexa {

inline constexpr uint32_t kMinAudioQuality = 1;
inline constexpr uint32_t kMaxAudioQuality = 100;
inline constexpr uint32_t kDefaultAudioQuality = 50;

class AudioBlockEncoder {
 public:
  // quality from 1 to 100 sets the signal-to-noise ratio aimed at in every band.
  AudioBlockEncoder(const AudioLayout& layout, uint32_t quality);

  // Codes the block's Values() samples (interleaved when stereo; full scale 32768) as one
  // block.
  void Encode(const float* samples, AudioBlockWriter* writer);

 private:
  void EncodePass(float* coef, AudioBlockWriter* writer);
  void ChooseScales(const float* coef);
  void WriteRuns(AudioBlockWriter* writer);

  AudioLayout layout_;
  ForwardAudioTransform transform_;
  double bandNoise_, floorNoise_;  // allowed noise power relative to a band's and the block's
  std::vector<float> pass_;
  uint32_t scales_[kMaxBands];
  std::vector<int32_t> quantized_;  // coef[2 .. N) as signed steps
};

// The 29-bit field closest to value.
uint32_t LeadingCoefficientField(float value);

}  // namespace vexa
