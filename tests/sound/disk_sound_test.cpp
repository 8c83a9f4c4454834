// The real device: a movie with speech-like sound plays through each driver on the SDL backend
// with SDL's disk audio driver, and what reached the device is compared with the decoded tracks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/test_signals.h"
#include "encoder/audio_encoder.h"
#include "engine/frame_cycle.h"
#include "engine/movie.h"
#include "engine/movie_open.h"
#include "engine/open_settings.h"
#include "platform/platform.h"
#include "sound/direct_sound_driver.h"
#include "sound/driver_choice.h"
#include "sound/wave_out_driver.h"
#include "support/decoded_sound.h"
#include "support/engine_movies.h"

namespace vexa::testing {
namespace {

constexpr uint32_t kDeviceRate = 48000;
constexpr uint32_t kClipFrames = 15;  // 1.5 s at 10 frames a second

struct Track {
  uint32_t rate, channels;
  bool sixteenBit;
};

struct Case {
  const char* name;
  SoundDriverProvider provider;
  std::vector<Track> tracks;
};

std::vector<EngineTrack> Sounds(const Case& c) {
  std::vector<EngineTrack> sounds;
  uint32_t id = 0;
  for (const Track& t : c.tracks) {
    EngineTrack sound;
    sound.samples = SpeechLike(t.rate, t.channels, kClipFrames / 10.0);
    // Two tracks play at once: each at half the level, so that the mix does not clip.
    // A second track plays its speech backwards, to sound unlike the first.
    if (c.tracks.size() > 1) {
      for (int16_t& s : sound.samples) s = static_cast<int16_t>(s / 2);
    }
    if (id == 1) std::reverse(sound.samples.begin(), sound.samples.end());
    sound.rate = t.rate;
    sound.channels = t.channels;
    sound.sixteenBit = t.sixteenBit;
    sound.id = id++;
    sounds.push_back(std::move(sound));
  }
  return sounds;
}

// Plays the movie through the driver in real time and closes it once its sound has played.
int PlayThrough(SoundDriverProvider provider, const char* path, uint32_t tracks) {
  if (SelectSoundDriver(provider, nullptr) == 0) return 10;
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < tracks; ++i) ids.push_back(i);
  SetNextTracks(tracks, ids.data());
  Movie* movie = OpenMovie(path, MOVIE_TRACK_LIST);
  if (movie == nullptr) return 11;
  if (movie->playedTrackCount != tracks) return 12;
  platform::Clock& clock = *platform::GetPlatform().clock;
  for (uint32_t frame = 1; frame <= kClipFrames; ++frame) {
    while (ShouldWait(movie)) clock.Sleep(1);
    DecodeFrame(movie);
    // Past the last frame the movie would wrap to its start and restart the sound.
    if (frame < kClipFrames) AdvanceFrame(movie);
  }
  clock.Sleep(500);  // the last frame's sound and the device's own delay
  const uint32_t skips = movie->soundSkips;
  CloseMovie(movie);
  return skips == 0 ? 0 : 13;
}

// A track's sound as the decoder gives it, per channel, as the device takes it.
std::vector<std::vector<float>> Decoded(const EngineTrack& sound) {
  AudioTrackSettings settings;
  settings.rate = sound.rate;
  settings.channels = sound.channels;
  settings.sixteenBit = sound.sixteenBit;
  EncodedAudioTrack track;
  EncodeAudioTrack(sound.samples.data(), sound.samples.size() / sound.channels, settings, 10, 1,
                   kClipFrames, &track);
  const std::vector<uint8_t> pcm = DecodeTrackPcm(track, sound.rate, sound.channels, false);
  std::vector<std::vector<float>> channels(sound.channels);
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const auto sample = static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8);
    // An 8-bit device hears the high byte only.
    const float value = sound.sixteenBit
                            ? sample / 32768.0f
                            : static_cast<int8_t>(static_cast<uint16_t>(sample) >> 8) / 128.0f;
    channels[(i / 2) % sound.channels].push_back(value);
  }
  return channels;
}

// Band-limited resampling to the device rate (a Lanczos kernel of 16 lobes), in place of the
// device's own: count device samples from device sample from on, the sound starting shift device
// samples late (silence before).
std::vector<float> ToDeviceRate(const std::vector<float>& in, uint32_t rate, double shift,
                                size_t from, size_t count) {
  const double ratio = static_cast<double>(rate) / kDeviceRate;
  std::vector<float> out(count);
  constexpr int kLobes = 16;
  for (size_t i = 0; i < count; ++i) {
    const double x = (static_cast<double>(from + i) - shift) * ratio;
    const auto centre = static_cast<int64_t>(std::floor(x));
    double sum = 0;
    for (int64_t k = centre - kLobes + 1; k <= centre + kLobes; ++k) {
      if (k < 0 || k >= static_cast<int64_t>(in.size())) continue;
      const double d = x - k;
      const double w = std::abs(d) < 1e-9 ? 1
                                          : kLobes * std::sin(M_PI * d) *
                                                std::sin(M_PI * d / kLobes) / (M_PI * M_PI * d * d);
      sum += in[k] * w;
    }
    out[i] = static_cast<float>(sum);
  }
  return out;
}

double Correlation(const float* a, const float* b, size_t n) {
  double ab = 0, aa = 0, bb = 0, sa = 0, sb = 0;
  for (size_t i = 0; i < n; ++i) {
    sa += a[i];
    sb += b[i];
  }
  const double ma = sa / n, mb = sb / n;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa == 0 || bb == 0 ? 0 : ab / std::sqrt(aa * bb);
}

double Energy(const float* a, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i) e += a[i] * a[i];
  return e / n;
}

size_t FirstLoud(const std::vector<float>& samples) {
  size_t i = 0;
  while (i < samples.size() && std::abs(samples[i]) < 0.02f) ++i;
  return i;
}

// Where a track's sound starts in what was heard, to a twentieth of a device sample: near guess,
// where its first 0.3 s line up best.
double FindShift(const std::vector<float>& heard, const std::vector<float>& track, uint32_t rate,
                 double guess) {
  const size_t n = kDeviceRate * 3 / 10;
  const std::vector<float> start = ToDeviceRate(track, rate, 0, 0, n);
  double shift = 0, best = -2;
  for (double lag = std::max(guess - 480, 0.0); lag <= guess + 480; ++lag) {
    const auto at = static_cast<size_t>(lag);
    if (at + n > heard.size()) break;
    const double c = Correlation(heard.data() + at, start.data(), n);
    if (c > best) best = c, shift = lag;
  }
  const double whole = shift;
  for (double s = whole - 1; s <= whole + 1; s += 0.05) {
    const auto from = static_cast<size_t>(std::max(s, 0.0));
    if (from + n > heard.size()) break;
    const std::vector<float> r = ToDeviceRate(track, rate, s, from, n);
    const double c = Correlation(heard.data() + from, r.data(), n);
    if (c > best) best = c, shift = s;
  }
  return shift;
}

class DiskSound : public ::testing::TestWithParam<Case> {};

TEST_P(DiskSound, TheDeviceHearsTheDecodedTracks) {
#ifdef __SANITIZE_THREAD__
  // Playing in real time needs the speed that ThreadSanitizer takes away; the sim tests run the
  // same driver paths under it.
  GTEST_SKIP() << "real-time playback under ThreadSanitizer";
#endif
  const Case& c = GetParam();
  EngineMovie spec;
  spec.frames = kClipFrames;
  spec.tracks = Sounds(c);
  const TempFile movie(BuildEngineMovie(spec));
  // The process that plays, a fresh one on the SDL backend, writes where its parent says.
  const std::string out = std::string("/tmp/vexa_disk_") + std::to_string(getpid()) + ".raw";
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 0);
  const std::string heardPath = std::getenv("SDL_DISKAUDIOFILE");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VEXA_PLATFORM", "sdl", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  EXPECT_EXIT(
      {
        const int code =
            PlayThrough(c.provider, movie.path(), static_cast<uint32_t>(c.tracks.size()));
        std::remove(movie.path());  // exit leaves the movie's own removal undone
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "");
  setenv("VEXA_PLATFORM", "sim", 1);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  std::ifstream file(heardPath, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::remove(heardPath.c_str());
  std::vector<float> heard[2];
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    for (int ch = 0; ch < 2; ++ch) {
      const auto lo = static_cast<uint8_t>(bytes[i + 2 * ch]);
      const auto hi = static_cast<uint8_t>(bytes[i + 2 * ch + 1]);
      heard[ch].push_back(static_cast<int16_t>(lo | hi << 8) / 32768.0f);
    }
  }
  ASSERT_GT(heard[0].size(), size_t{kDeviceRate} * kClipFrames / 10);

  // Where each track's sound starts: near where the sound first gets loud.
  std::vector<std::vector<std::vector<float>>> decoded;
  for (const EngineTrack& sound : spec.tracks) decoded.push_back(Decoded(sound));
  const size_t length = size_t{kDeviceRate} * kClipFrames / 10;
  std::vector<float> first = ToDeviceRate(decoded[0][0], spec.tracks[0].rate, 0, 0, length);
  const double guess =
      static_cast<double>(FirstLoud(heard[0])) - static_cast<double>(FirstLoud(first));
  std::vector<double> shifts;
  for (size_t t = 0; t < spec.tracks.size(); ++t) {
    shifts.push_back(FindShift(heard[0], decoded[t][0], spec.tracks[t].rate, guess));
  }
  const auto start = static_cast<size_t>(*std::max_element(shifts.begin(), shifts.end()));
  ASSERT_LE(start + length, heard[0].size());
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    std::vector<float> reference(length);
    for (size_t t = 0; t < spec.tracks.size(); ++t) {
      const std::vector<float> at = ToDeviceRate(decoded[t][ch % spec.tracks[t].channels],
                                                 spec.tracks[t].rate, shifts[t], start, length);
      for (size_t i = 0; i < length; ++i) reference[i] += at[i];
    }
    const float* h = heard[ch].data() + start;
    // The same sound after the leading silence.
    EXPECT_GE(Correlation(h, reference.data(), length), 0.99);
    // No gap or repeat, at the track's rate: every stretch of 50 ms with sound lines up where
    // the start does, the last one too.
    const size_t window = kDeviceRate / 20;
    double worst = 1;
    for (size_t at = 0; at + window <= length; at += window) {
      if (Energy(reference.data() + at, window) < 1e-5) continue;
      worst = std::min(worst, Correlation(h + at, reference.data() + at, window));
    }
    EXPECT_GE(worst, 0.97);
  }
  for (size_t t = 0; t < shifts.size(); ++t) {
    std::printf("%s: track %zu from %.2f ms\n", c.name, t, shifts[t] * 1000.0 / kDeviceRate);
  }
}

const Case kCases[] = {
    {"WaveOutMono16", WaveOutProvider, {{22050, 1, true}}},
    {"WaveOutStereo8", WaveOutProvider, {{11025, 2, false}}},
    {"WaveOutTwoTracks", WaveOutProvider, {{16000, 1, true}, {44100, 2, true}}},
    {"DirectSoundMono8", DirectSoundProvider, {{8000, 1, false}}},
    {"DirectSoundStereo16", DirectSoundProvider, {{44100, 2, true}}},
    {"DirectSoundTwoTracks", DirectSoundProvider, {{22050, 2, false}, {32000, 1, true}}},
};

INSTANTIATE_TEST_SUITE_P(Drivers, DiskSound, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexa::testing
