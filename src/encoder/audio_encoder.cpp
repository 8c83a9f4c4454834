/*
 * Cuts a sound track into one packet per video frame and codes each packet as a length word
 * followed by audio blocks. The settings and every packet's size are checked first; then a single
 * position runs through the sound, and each packet takes it up to the start of the next one. A
 * packet seldom ends on a block border, so its last block may be used only in part, and
 * BuildBlockSignal shapes that block so that the following one joins on without a gap.
 */
#include "encoder/audio_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "audio/audio_format.h"
#include "encoder/audio_block_writer.h"
#include "format/movie_file.h"

namespace vexa {

namespace {

constexpr uint32_t kMinRate = 4000, kMaxRate = 65535;

// The samples of the sound, silent outside it.
struct Sound {
  const int16_t* samples;
  uint64_t frames;
  uint32_t channels;
  float At(int64_t frame, uint32_t channel) const {
    if (frame < 0 || static_cast<uint64_t>(frame) >= frames) return 0.0f;
    return samples[static_cast<uint64_t>(frame) * channels + channel];
  }
};

// The signal of the block whose output starts at sound frame position and of which only the
// first used frames are handed on, the rest of the packet's count being spent. The decoder
// still holds back the block's tail for the next block, which starts at position + used, so
// from frame hop on the block carries the sound from position + used, shifted in time; the
// frames in between cross over to it smoothly.
void BuildBlockSignal(const Sound& sound, const AudioLayout& layout, uint64_t position,
                      uint32_t used, float* block) {
  const uint32_t hop = layout.HandedValues() / layout.channels;
  // With a hop of 1000 and 600 used frames, shift is 400: frames 0 to 599 are the sound from
  // position, 600 to 999 cross over, and frame 1000 carries position + 600, where the next block
  // starts. A fully used block has shift 0 and skips the crossover, so nothing is divided by 0.
  const uint32_t shift = hop - used;
  const int64_t start = static_cast<int64_t>(position);
  for (uint32_t f = 0; f < layout.blockLength; ++f) {
    for (uint32_t c = 0; c < layout.channels; ++c) {
      float value;
      if (f < used) {
        value = sound.At(start + f, c);
      } else if (f < hop) {
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * (f - used + 0.5) / shift);
        value = static_cast<float>((1 - w) * sound.At(start + f, c) +
                                   w * sound.At(start + f - shift, c));
      } else {
        // Near the start of the sound this can fall below frame 0, where At gives silence.
        value = sound.At(start + f - shift, c);
      }
      block[f * layout.channels + c] = value;
    }
  }
}

}  // namespace

uint64_t SoundFrameOfVideoFrame(uint64_t j, uint32_t rate, uint32_t rateNumerator,
                                uint32_t rateDenominator) {
  // The product of a 64-bit and two 32-bit factors fits 128 bits. Working from j each time keeps
  // rounding from adding up: frame 1 at 44100 Hz and 30000 / 1001 gives 1471.47, so 1471.
  // rateNumerator must not be 0.
  const unsigned __int128 frame =
      static_cast<unsigned __int128>(j) * rate * rateDenominator / rateNumerator;
  return frame > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(frame);
}

uint64_t PacketSoundStart(uint64_t j, uint32_t rate, uint32_t leadMs, uint32_t rateNumerator,
                          uint32_t rateDenominator) {
  // Frame 0 takes the lead as well: at 44100 Hz, 25 frames per second and 750 ms its packet runs
  // from 0 to 1764 + 33075 = 34839, where packet 1 starts.
  if (j == 0) return 0;
  const uint64_t start = SoundFrameOfVideoFrame(j, rate, rateNumerator, rateDenominator);
  const uint64_t lead = uint64_t{rate} * leadMs / 1000;
  return start > UINT64_MAX - lead ? UINT64_MAX : start + lead;
}

std::string CheckAudioTrackSettings(const AudioTrackSettings& settings) {
  if (settings.rate < kMinRate || settings.rate > kMaxRate) {
    return "the sample rate of " + std::to_string(settings.rate) + " Hz is outside " +
           std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz";
  }
  if (settings.channels != 1 && settings.channels != 2) {
    return "the sound has " + std::to_string(settings.channels) +
           " channels; only mono and stereo are supported";
  }
  if (settings.quality < kMinAudioQuality || settings.quality > kMaxAudioQuality) {
    return "the audio quality " + std::to_string(settings.quality) + " is outside " +
           std::to_string(kMinAudioQuality) + " to " + std::to_string(kMaxAudioQuality);
  }
  return {};
}

std::string EncodeAudioTrack(const int16_t* samples, uint64_t frames,
                             const AudioTrackSettings& settings, uint32_t rateNumerator,
                             uint32_t rateDenominator, uint32_t videoFrames,
                             EncodedAudioTrack* track) {
  if (std::string error = CheckAudioTrackSettings(settings); !error.empty()) return error;
  if (rateNumerator == 0 || rateDenominator == 0) return "the video's frame rate is zero";
  const AudioLayout layout = ComputeAudioLayout(settings.rate, settings.channels, settings.dct);
  const uint32_t hop = layout.HandedValues() / layout.channels;
  // Sizes count 16-bit samples whatever sixteenBit says; that setting only adds a flag to the
  // format.
  const uint32_t frameBytes = 2 * settings.channels;
  auto soundStart = [&](uint64_t j) {
    return PacketSoundStart(j, settings.rate, settings.leadMs, rateNumerator, rateDenominator);
  };
  // The end is taken without the lead, so the last packet's range reaches at least this far and no
  // sound is left over.
  const uint64_t total = std::min(
      frames, SoundFrameOfVideoFrame(videoFrames, settings.rate, rateNumerator, rateDenominator));
  for (uint32_t j = 0; j < videoFrames; ++j) {
    // Checked for all frames before coding, since the length word has 32 bits.
    if ((std::min(soundStart(j + 1), total) - std::min(soundStart(j), total)) * frameBytes >
        UINT32_MAX) {
      return "a video frame lasts too long for its sound to fit one packet";
    }
  }

  const Sound sound{samples, total, settings.channels};
  AudioBlockEncoder coder(layout, settings.quality);
  std::vector<float> block(layout.Values());
  // Filled locally and moved to *track at the end, so an error leaves the caller's track as it
  // was.
  EncodedAudioTrack result;
  result.format = settings.rate | (settings.dct ? TRACK_DCT : TRACK_RDFT) |
                  (settings.channels == 2 ? TRACK_STEREO : 0) |
                  (settings.sixteenBit ? TRACK_16BIT : 0);
  result.packets.resize(videoFrames);
  uint64_t position = 0;
  for (uint32_t j = 0; j < videoFrames; ++j) {
    const uint64_t end = std::min(soundStart(j + 1), total);
    // Once the sound has run out, or when a frame's span holds no sound frame, the packet stays
    // empty, without even a length word.
    if (end <= position) continue;
    const uint32_t bytes = static_cast<uint32_t>((end - position) * frameBytes);
    std::vector<uint8_t>& packet = result.packets[j];
    AudioBlockWriter writer(&packet);
    writer.Write(bytes, 32);
    while (position < end) {
      // 2500 frames with a hop of 1000 become blocks using 1000, 1000 and 500.
      const uint32_t used = static_cast<uint32_t>(std::min<uint64_t>(end - position, hop));
      BuildBlockSignal(sound, layout, position, used, block.data());
      coder.Encode(block.data(), &writer);
      position += used;
    }
    result.bufferSize = std::max(result.bufferSize, bytes);
  }
  *track = std::move(result);
  return {};
}

}  // namespace vexa
