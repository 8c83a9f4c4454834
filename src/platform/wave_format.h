// The PCM sample format that sound devices are opened with.
#pragma once

#include <cstdint>

namespace vexa::platform {

inline constexpr uint16_t kWaveFormatPcm = 1;

struct WaveFormat {
  uint16_t formatTag = kWaveFormatPcm;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;  // bytes of one sample frame
  uint16_t bitsPerSample = 0;
};

inline WaveFormat PcmFormat(uint32_t rate, uint32_t bits, uint32_t channels) {
  WaveFormat format;
  format.channels = static_cast<uint16_t>(channels);
  format.samplesPerSecond = rate;
  format.blockAlign = static_cast<uint16_t>(bits / 8 * channels);
  format.averageBytesPerSecond = rate * format.blockAlign;
  format.bitsPerSample = static_cast<uint16_t>(bits);
  return format;
}

// Whether a device can play the format: PCM of 8 or 16 bits, mono or stereo, at a rate of its
// own block alignment.
inline bool IsPlayablePcm(const WaveFormat& format) {
  return format.formatTag == kWaveFormatPcm && (format.channels == 1 || format.channels == 2) &&
         (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
         format.blockAlign == format.bitsPerSample / 8 * format.channels &&
         format.samplesPerSecond != 0 &&
         format.averageBytesPerSecond == format.samplesPerSecond * format.blockAlign;
}

}  // namespace vexa::platform
