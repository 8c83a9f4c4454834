#include "media/wav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace vexa {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put16(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void PutId(std::vector<uint8_t>* out, const char* id) {
  out->insert(out->end(), id, id + 4);
}

}  // namespace

std::string ReadWav(const uint8_t* data, size_t size, WavSound* sound) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return "not a WAV file";
  }
  const uint8_t* format = nullptr;
  size_t formatSize = 0;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  for (size_t at = 12; size - at >= 8;) {
    const uint32_t chunkSize = Load32(data + at + 4);
    const uint8_t* body = data + at + 8;
    const size_t present = std::min<size_t>(chunkSize, size - at - 8);
    if (std::memcmp(data + at, "fmt ", 4) == 0 && format == nullptr) {
      if (present < chunkSize || chunkSize < 16) return "the WAV file's format chunk is incomplete";
      format = body;
      formatSize = chunkSize;
    } else if (std::memcmp(data + at, "data", 4) == 0 && samples == nullptr) {
      samples = body;
      sampleBytes = present;
    }
    if (present < chunkSize) break;
    at += 8 + size_t{chunkSize} + (chunkSize & 1);  // chunks keep even sizes
    if (at > size) break;
  }
  if (format == nullptr) return "the WAV file has no format chunk";
  uint32_t tag = Load16(format);
  if (tag == kFormatExtensible && formatSize >= 26) tag = Load16(format + 24);  // sub-format
  const uint32_t channels = Load16(format + 2), rate = Load32(format + 4);
  const uint32_t blockAlign = Load16(format + 12), bits = Load16(format + 14);
  if (tag != kFormatPcm) return "the WAV file is not PCM (format " + std::to_string(tag) + ")";
  if (channels != 1 && channels != 2) {
    return "the WAV file has " + std::to_string(channels) +
           " channels; only mono and stereo are supported";
  }
  if (bits != 8 && bits != 16) {
    return "the WAV file has " + std::to_string(bits) +
           "-bit samples; only 8- and 16-bit samples are supported";
  }
  if (blockAlign != channels * bits / 8) {
    return "the WAV file's block alignment does not match its samples";
  }
  if (rate == 0) return "the WAV file's sample rate is 0";
  if (samples == nullptr) return "the WAV file has no data chunk";

  const size_t count = sampleBytes / blockAlign * channels;
  sound->rate = rate;
  sound->channels = channels;
  sound->bitsPerSample = bits;
  sound->samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    sound->samples[i] = bits == 8 ? static_cast<int16_t>((samples[i] - 128) * 256)
                                  : static_cast<int16_t>(Load16(samples + 2 * i));
  }
  return {};
}

std::string BuildWav(uint32_t rate, uint32_t channels, uint32_t bitsPerSample,
                     const int16_t* samples, size_t count, std::vector<uint8_t>* image) {
  if ((channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16)) {
    return "a WAV file holds 8- or 16-bit samples in one or two channels here";
  }
  const uint32_t bytesPerSample = bitsPerSample / 8;
  if (count > (UINT32_MAX - 44) / bytesPerSample) return "the sound is too long for a WAV file";
  const uint32_t dataBytes = static_cast<uint32_t>(count * bytesPerSample);
  std::vector<uint8_t>& out = *image;
  out.clear();
  out.reserve(44 + dataBytes + 1);
  PutId(&out, "RIFF");
  Put32(&out, 36 + dataBytes + (dataBytes & 1));
  PutId(&out, "WAVE");
  PutId(&out, "fmt ");
  Put32(&out, 16);
  Put16(&out, kFormatPcm);
  Put16(&out, channels);
  Put32(&out, rate);
  Put32(&out, rate * channels * bytesPerSample);
  Put16(&out, channels * bytesPerSample);
  Put16(&out, bitsPerSample);
  PutId(&out, "data");
  Put32(&out, dataBytes);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t value = static_cast<uint16_t>(samples[i]);
    if (bytesPerSample == 1) {
      out.push_back(static_cast<uint8_t>((value >> 8) + 128));
    } else {
      Put16(&out, value);
    }
  }
  if (dataBytes & 1) out.push_back(0);
  return {};
}

std::string WriteWavFile(const std::string& path, uint32_t rate, uint32_t channels,
                         uint32_t bitsPerSample, const int16_t* samples, size_t count) {
  std::vector<uint8_t> image;
  if (std::string error = BuildWav(rate, channels, bitsPerSample, samples, count, &image);
      !error.empty()) {
    return error;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  file.close();
  if (!file) return "cannot write " + path + ": " + std::strerror(errno);
  return {};
}

}  // namespace vexa
