// Audio decode speed in times real time ("realtime" counter), on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "audio/audio_packet.h"
#include "encoder/audio_encoder.h"

namespace {

// Synthesizes ten seconds of 16-bit sound, encodes it before timing starts, and times only the
// decoding. Each iteration feeds the whole track, in order, to one decoder that lives until the
// loop ends; its output goes to a callback that folds it into a checksum. Encoder and decoder must
// get the same rate, channel count and dct choice.
constexpr double kSeconds = 10;

// Tones that swell and fade over a faint noise floor.
std::vector<int16_t> Tones(uint32_t rate, uint32_t channels) {
  const uint32_t frames = static_cast<uint32_t>(rate * kSeconds);
  std::vector<int16_t> out(size_t{frames} * channels);
  std::mt19937 random(1);
  std::uniform_real_distribution<double> noise(-20.0, 20.0);
  const double pitches[] = {110.0, 220.5, 331.0, 443.0, 660.0, 1320.0, 2650.0};
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    for (uint32_t c = 0; c < channels; ++c) {
      double sum = noise(random);
      for (double pitch : pitches) {
        // Ranges from 0 to 1. The pitch doubles as a phase, so the tones do not swell together; c
        // sets the speed, 0.3 Hz on channel 0 and 0.4 Hz on channel 1.
        const double swell =
            0.5 + 0.5 * std::sin(2 * std::numbers::pi * (0.3 + c * 0.1) * t + pitch);
        // The seven weights fall from 1.2 to about 0.24 and add up to about 3.77, so with the
        // noise a sample stays within about 11,333 and fits int16_t.
        sum += 3000 * swell * std::sin(2 * std::numbers::pi * pitch * t) * (110 / pitch + 0.2);
      }
      out[size_t{i} * channels + c] = static_cast<int16_t>(std::lrint(sum));
    }
  }
  return out;
}

// Reads the first byte, so count must be at least 1.
void Discard(void* context, const uint8_t* bytes, uint32_t count) {
  *static_cast<uint32_t*>(context) += bytes[0] + count;
}

void BM_DecodeAudio(benchmark::State& state, uint32_t rate, uint32_t channels, bool dct) {
  const std::vector<int16_t> sound = Tones(rate, channels);
  vexa::AudioTrackSettings settings;
  settings.rate = rate;
  settings.channels = channels;
  settings.dct = dct;
  vexa::EncodedAudioTrack track;
  const uint32_t videoFrames = static_cast<uint32_t>(kSeconds * 30);
  if (!vexa::EncodeAudioTrack(sound.data(), sound.size() / channels, settings, 30, 1, videoFrames,
                              &track)
           .empty()) {
    state.SkipWithError("encoding failed");
    return;
  }
  vexa::AudioDecoder* decoder = vexa::CreateAudioDecoder(rate, channels, dct ? 1 : 0);
  uint32_t checksum = 0;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& packet : track.packets) {
      vexa::DecodeAudioPacket(decoder, packet.data(), static_cast<uint32_t>(packet.size()),
                              &Discard, &checksum);
    }
  }
  benchmark::DoNotOptimize(checksum);
  vexa::DestroyAudioDecoder(decoder);
  // Iterations times 10 over the elapsed time: at 20 ms an iteration it shows 10 / 0.02 = 500.
  state.counters["realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_DecodeAudio, rdft_44100_stereo, 44100, 2, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAudio, dct_22050_mono, 22050, 1, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
