/*
 * Works out a track's block geometry from its rate and channels, and turns the coded leading
 * coefficients and band scales into floats. The band starts end with a closing entry that stops
 * the decoder's band stepping.
 */
#include "audio/audio_format.h"

#include <array>
#include <bit>
#include <cmath>

namespace vexa {

AudioLayout ComputeAudioLayout(uint32_t rate, uint32_t channels, bool dct) {
  AudioLayout layout{};
  layout.blockLength = rate >= 44100 ? 2048 : rate >= 22050 ? 1024 : 512;
  layout.channels = channels;
  layout.dct = dct;
  layout.transformLength = dct ? layout.blockLength : layout.blockLength * channels;
  layout.passCount = dct ? channels : 1;
  const uint32_t effectiveRate = dct ? rate : rate * channels;
  const uint32_t half = layout.transformLength / 2, nyquist = (effectiveRate + 1) / 2;
  uint32_t count = 0;
  while (count < kMaxBands && kBandEdgeHz[count] < nyquist) {
    // At 44100 Hz mono the 100 Hz edge gives 100 x 1024 / 22050 = 4, so that band starts at
    // coefficient 8. Unit 0 holds the two leading coefficients, hence the minimum of 1.
    const uint32_t start = kBandEdgeHz[count] * half / nyquist;
    layout.bandStarts[count] = start == 0 ? 1 : start;
    ++count;
  }
  layout.bandCount = count;
  layout.bandStarts[count] = half;
  return layout;
}

float LeadingCoefficientValue(uint32_t field) {
  const int exponent = static_cast<int>(field & 31);
  const uint32_t mantissa = field >> 5 & 0x7FFFFF;
  // Mantissa 0x400000 with exponent 4 gives 2^22 x 2^-19 = 8.
  const float value = std::ldexp(static_cast<float>(mantissa), exponent - 23);
  return (field >> 28 & 1) != 0 ? -value : value;
}

float BandScale(uint32_t index) {
  // Every block reads one scale a band; the powers are worked out once for the process.
  static const std::array<float, 256> scales = [] {
    const double factor = std::bit_cast<float>(uint32_t{0x3D87FCB9});
    std::array<float, 256> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
      table[i] = static_cast<float>(std::pow(10.0, i * factor));
    }
    return table;
  }();
  return scales[index];
}

}  // namespace vexa
