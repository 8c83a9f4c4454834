/*
 * Checks the encoder's parts against independent references: the forward transform against the
 * decoder's inverse, the run planner against an exhaustive search, and the band layout against the
 * ordering that the step sizes need. RunBits prices a split, and FewestBits calls it for each
 * complete split it tries, so planner and search are judged by the same count. The track tests
 * encode constant sound and compare packet sizes, start positions and error texts with figures
 * worked out by hand.
 */
#include "encoder/audio_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "audio/audio_format.h"
#include "audio/audio_transform.h"
#include "encoder/audio_forward_transform.h"
#include "encoder/audio_run_planner.h"
#include "format/movie_file.h"

namespace vexa {
namespace {

TEST(ForwardAudioTransform, DecodingItsCoefficientsGivesBackTheSamples) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> sample(-32768.0f, 32767.0f);
  for (bool dct : {false, true}) {
    for (uint32_t n = 512; n <= 4096; n *= 2) {
      std::vector<float> samples(n);
      for (float& value : samples) value = sample(random);
      std::vector<float> coef = samples;
      ForwardAudioTransform(n, dct).Apply(coef.data());
      // The work area starts at zero and the inverse's first call fills in the tables, so a new
      // pair is needed for each length and transform kind.
      std::vector<int32_t> work(TransformWorkEntries(n), 0);
      std::vector<float> tables(TransformTableFloats(n, dct));
      (dct ? InverseDct : InverseRealDft)(n, coef.data(), work.data(), tables.data(),
                                          FastestFftKernels());
      // The inverse leaves its output unscaled; 2 / sqrt(n) undoes the gain of the pair, for
      // example 0.0625 at n = 1024.
      const double outputScale = static_cast<float>(2 / std::sqrt(double(n)));
      double worst = 0;
      for (uint32_t t = 0; t < n; ++t) {
        worst = std::max(worst, std::abs(coef[t] * outputScale - samples[t]));
      }
      // The bound is about 0.33, less than half a 16-bit sample step.
      EXPECT_LE(worst, 1e-5 * 32768) << (dct ? "dct " : "rdft ") << n;
    }
  }
}

TEST(AudioEncoder, LeadingFieldsHoldTheirValuesAsCloselyAsTheFieldAllows) {
  for (float value : {0.0f, 1.0f, -1.0f, 1000.0f, -2097152.0f, 0.3f, 12345.678f, 8388607.0f}) {
    // For 1000, e is 10 and half a step is 2^-14, about 0.00006, while the bound is about 0.00012.
    // The floor of 1 gives zero and small fractions a usable tolerance.
    const float coded = LeadingCoefficientValue(LeadingCoefficientField(value));
    // At most half a step, 2^(e - 24) for the smallest e with |value| < 2^e.
    EXPECT_LE(std::abs(coded - value), std::max(std::abs(value), 1.0f) * 0x1p-23f) << value;
  }
  // A value beyond the field's range saturates at 2^23 - 1.
  EXPECT_EQ(LeadingCoefficientValue(LeadingCoefficientField(1e9f)), 8388607.0f);
}

// Bits of a run split, counted as the decoder reads them.
uint64_t RunBits(const std::vector<int32_t>& values, const std::vector<AudioRun>& runs) {
  uint64_t bits = 0;
  size_t pos = 0;
  for (const AudioRun& run : runs) {
    // A single group costs a flag and a 4-bit width, 5 bits; a longer run adds its table code, 9
    // bits. One group holding a 5 and seven zeros thus takes 5 + 8 * 3 + 1 = 30 bits.
    bits += (run.groups == 1 ? 1 : 5) + 4;
    const size_t end = std::min(values.size(), pos + 8 * run.groups);
    for (; pos < end; ++pos) {
      const uint32_t magnitude = static_cast<uint32_t>(std::abs(values[pos]));
      // Width 3 holds magnitudes up to 7, and width 0 admits only zeros.
      EXPECT_LT(magnitude, 1u << run.width) << pos;
      bits += run.width + (run.width > 0 && magnitude != 0 ? 1 : 0);
    }
  }
  // The runs must cover every value; the last may reach past the end, since end is clipped.
  EXPECT_EQ(pos, values.size());
  return bits;
}

// The fewest bits over every split into runs of codable lengths, found by trying them all.
uint64_t FewestBits(const std::vector<int32_t>& values) {
  const size_t groups = (values.size() + 7) / 8;
  std::vector<AudioRun> runs;
  uint64_t best = UINT64_MAX;
  std::function<void(size_t)> split = [&](size_t g) {
    if (g >= groups) {
      best = std::min(best, RunBits(values, runs));
      return;
    }
    // Length 1 is coded by the flag alone, so it is added to the table's lengths.
    std::vector<uint32_t> lengths = {1};
    lengths.insert(lengths.end(), std::begin(kRunLengthTable), std::end(kRunLengthTable));
    for (uint32_t length : lengths) {
      uint32_t top = 0;
      for (size_t i = 8 * g; i < std::min(values.size(), 8 * (g + length)); ++i) {
        top = std::max(top, static_cast<uint32_t>(std::abs(values[i])));
      }
      // For a given run the narrowest width that holds its peak is cheapest, so only lengths are
      // searched. The runs vector is shared by the whole recursion, hence the pop afterwards.
      runs.push_back({length, static_cast<uint32_t>(std::bit_width(top))});
      split(g + length);
      runs.pop_back();
      // With lengths in ascending order, a longer run would cover the same values for no fewer
      // bits.
      if (g + length >= groups) break;
    }
  };
  split(0);
  return best;
}

TEST(AudioRunPlanner, ChoosesTheSplitWithTheFewestBits) {
  std::mt19937 random(9);
  for (int trial = 0; trial < 60; ++trial) {
    // Up to 8 groups, the last one short, of values from silent to loud.
    const size_t count = 2 + random() % 62;
    std::vector<int32_t> values(count);
    for (size_t i = 0; i < count; ++i) {
      // Loudness steps with each group and trial, giving limits of 0, 15, 255 and 4095, so
      // neighbouring groups favour different widths.
      const int loudness = static_cast<int>((i / 8 + trial) % 4);
      const int32_t limit = loudness == 0 ? 0 : (1 << (4 * loudness)) - 1;
      values[i] = static_cast<int32_t>(random() % (2 * limit + 1)) - limit;
    }
    // In every third trial a lone peak forces width 15 on whichever run contains it.
    values[random() % count] = trial % 3 == 0 ? 32767 : values[0];
    const std::vector<AudioRun> runs = PlanAudioRuns(values.data(), static_cast<uint32_t>(count));
    // Costs are compared rather than runs, because different splits can tie.
    EXPECT_EQ(RunBits(values, runs), FewestBits(values)) << trial;
  }
}

TEST(AudioEncoder, EveryEncodableRateHasDistinctBandStarts) {
  // The encoder scales each coefficient by its own band's step, which the decoder's band steps
  // follow as long as no two bands start at the same coefficient.
  for (uint32_t rate = 4000; rate <= 65535; ++rate) {
    for (uint32_t channels : {1u, 2u}) {
      for (bool dct : {false, true}) {
        const AudioLayout layout = ComputeAudioLayout(rate, channels, dct);
        ASSERT_GE(layout.bandCount, 1u) << rate;
        for (uint32_t i = 0; i < layout.bandCount; ++i) {
          ASSERT_LT(layout.bandStarts[i], layout.bandStarts[i + 1]) << rate << " " << i;
        }
      }
    }
  }
}

TEST(AudioEncoder, SoundIsCutAtTheEndOfTheVideoAndEndsEarlyWhenShorter) {
  AudioTrackSettings settings;
  settings.rate = 8000;
  settings.channels = 1;
  settings.sixteenBit = false;
  settings.leadMs = 0;
  const std::vector<int16_t> sound(8000, 1000);  // one second
  EncodedAudioTrack track;
  // Ten frames a second: 800 sound frames each; five frames take half of the sound.
  ASSERT_EQ(EncodeAudioTrack(sound.data(), 8000, settings, 10, 1, 5, &track), "");
  ASSERT_EQ(track.packets.size(), 5u);
  // 800 mono frames of two bytes each; the PCM size is the same with sixteenBit off.
  EXPECT_EQ(track.bufferSize, 1600u);
  EXPECT_EQ(track.format, 8000 | TRACK_RDFT);
  // Fifteen frames: the last five have no sound.
  ASSERT_EQ(EncodeAudioTrack(sound.data(), 8000, settings, 10, 1, 15, &track), "");
  // Frame 10 would start at sound frame 8000, exactly where the sound ends.
  for (uint32_t j = 0; j < 15; ++j) EXPECT_EQ(track.packets[j].empty(), j >= 10) << j;
}

TEST(AudioEncoder, TheFirstFrameCarriesTheLead) {
  AudioTrackSettings settings;
  settings.rate = 8000;
  settings.channels = 1;
  // The figures below rest on this default: 750 ms at 8000 Hz is 6000 sound frames.
  EXPECT_EQ(settings.leadMs, 750u);
  const std::vector<int16_t> sound(16000, 1000);  // two seconds
  EncodedAudioTrack track;
  ASSERT_EQ(EncodeAudioTrack(sound.data(), 16000, settings, 10, 1, 20, &track), "");
  // Frame 1: its own 800 sound frames and 6000 of lead; then 800 a frame, until the sound ends
  // 7.5 frames before the video does.
  const uint32_t bytes[20] = {13600, 1600, 1600, 1600, 1600, 1600, 1600, 1600, 1600, 1600,
                              1600,  1600, 800,  0,    0,    0,    0,    0,    0,    0};
  for (uint32_t j = 0; j < 20; ++j) {
    const std::vector<uint8_t>& packet = track.packets[j];
    // A packet opens with its PCM byte count; the size check keeps empty packets from being read.
    const uint32_t pcm = packet.size() < 4 ? 0 : LoadLE32(packet.data());
    EXPECT_EQ(pcm, bytes[j]) << j;
  }
  EXPECT_EQ(track.bufferSize, 13600u);
  EXPECT_EQ(PacketSoundStart(0, 8000, 750, 10, 1), 0u);
  // 3 * 800 frames plus the lead of 6000.
  EXPECT_EQ(PacketSoundStart(3, 8000, 750, 10, 1), 8400u);
}

TEST(AudioEncoder, RefusesWhatATrackCannotHold) {
  const int16_t sound[2] = {};
  EncodedAudioTrack track;
  struct Case {
    uint32_t rate, channels, quality, rateNumerator;
    const char* error;
  };
  // Each case breaks one limit and keeps the other settings valid, so the expected message can
  // have only one cause.
  const Case cases[] = {
      {3999, 1, 50, 25, "the sample rate of 3999 Hz is outside 4000 to 65535 Hz"},
      {65536, 1, 50, 25, "the sample rate of 65536 Hz is outside 4000 to 65535 Hz"},
      {8000, 3, 50, 25, "the sound has 3 channels; only mono and stereo are supported"},
      {8000, 1, 0, 25, "the audio quality 0 is outside 1 to 100"},
      {8000, 1, 50, 0, "the video's frame rate is zero"},
  };
  for (const Case& c : cases) {
    AudioTrackSettings settings;
    settings.rate = c.rate;
    settings.channels = c.channels;
    settings.quality = c.quality;
    EXPECT_EQ(EncodeAudioTrack(sound, 1, settings, c.rateNumerator, 1, 1, &track), c.error);
  }
}

}  // namespace
}  // namespace vexa
