// WAV files, mono or stereo: read in any sample format libsndfile knows (kept as 8- or 16-bit
// samples), written as 8- or 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

struct WavSound {
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;    // 8 for 8-bit PCM files, else 16
  std::vector<int16_t> samples;  // interleaved; 8-bit samples widened to 16 bits
  uint64_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Reads a WAV image: PCM of any width, float, A-law, u-law and the other formats libsndfile
// reads, converted to 16 bits with clipping. A data chunk cut short by the end of the file gives
// the whole sample frames present. Returns empty, or why the file cannot be read.
std::string ReadWav(const uint8_t* data, size_t size, WavSound* sound);

// Builds the WAV image of count interleaved samples at 8 or 16 bits (8-bit keeps each sample's
// high byte, offset by 128). Returns empty, or why no image can hold them.
std::string BuildWav(uint32_t rate, uint32_t channels, uint32_t bitsPerSample,
                     const int16_t* samples, size_t count, std::vector<uint8_t>* image);

// BuildWav into a file.
std::string WriteWavFile(const std::string& path, uint32_t rate, uint32_t channels,
                         uint32_t bitsPerSample, const int16_t* samples, size_t count);

}  // namespace vexa
