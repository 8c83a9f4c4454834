// Sound and picture in step: a movie whose frames and sound carry matching marks plays through
// each driver on the simulated device, and every mark must be heard within a frame time of its
// picture: at the start, after two loops, after a pause, after an underrun and after a seek.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/frame_cycle.h"
#include "engine/movie.h"
#include "engine/movie_open.h"
#include "engine/movie_seek.h"
#include "platform/milliseconds.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_sound.h"
#include "sound/direct_sound_driver.h"
#include "sound/driver_choice.h"
#include "sound/wave_out_driver.h"
#include "support/engine_movies.h"

namespace vexa::testing {
namespace {

constexpr uint32_t kRate = 8000;
constexpr uint32_t kFrames = 30;             // at 10 frames a second
constexpr uint32_t kFrameUs = 100000;        // one frame time
constexpr uint32_t kMarked[] = {1, 11, 21};  // frames whose sound starts with a burst

std::vector<int16_t> MarkedSound() {
  std::vector<int16_t> samples(kFrames * kRate / 10, 0);
  for (const uint32_t frame : kMarked) {
    const uint32_t start = (frame - 1) * kRate / 10;
    for (uint32_t i = 0; i < kRate / 25; ++i) {  // 40 ms of 1 kHz
      samples[start + i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000 * i / kRate));
    }
  }
  return samples;
}

// The times at which a burst begins to leave the device: loud after at least 50 ms of quiet.
struct Onsets {
  std::vector<uint64_t> times;
  uint64_t lastLoud = 0;
  bool heardAny = false;

  static void Hear(void* context, const void*, const uint8_t* bytes, uint32_t count,
                   uint64_t microseconds, uint32_t bytesPerSecond) {
    auto* onsets = static_cast<Onsets*>(context);
    for (uint32_t i = 0; i + 1 < count; i += 2) {
      const auto sample = static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8);
      if (std::abs(sample) < 4000) continue;
      const uint64_t at = microseconds + uint64_t{i} * 1000000 / bytesPerSecond;
      if (!onsets->heardAny || at - onsets->lastLoud > 50000) onsets->times.push_back(at);
      onsets->heardAny = true;
      onsets->lastLoud = at;
    }
  }
  // Distance from t to the nearest onset.
  uint64_t Nearest(uint64_t t) const {
    uint64_t best = UINT64_MAX;
    for (const uint64_t o : times) best = std::min(best, o > t ? o - t : t - o);
    return best;
  }
};

uint64_t Now() {
  return platform::sim::Clock().NowMicroseconds();
}

// Plays five loops: the third and fourth follow two whole loops, the fourth pauses for a second
// after frame 13 and the fifth stalls for 1.5 s after frame 3, so that the device runs dry.
// Returns the number of marks out of step; prints each mark's distance.
int PlayMarkedMovie(SoundDriverProvider provider) {
  SelectSoundDriver(provider, nullptr);
  Onsets onsets;
  platform::sim::Sound().SetSink(Onsets::Hear, &onsets);
  EngineMovie spec;
  spec.frames = kFrames;
  spec.tracks.push_back({MarkedSound(), kRate, 1, true, 0});
  const std::vector<uint8_t> image = BuildEngineMovie(spec);
  Movie* movie = OpenMovie(image.data(), MOVIE_SOURCE_MEMORY);
  if (movie == nullptr || movie->playedTrackCount != 1) return 100;
  struct Shown {
    uint32_t loop, frame;
    uint64_t at;
  };
  std::vector<Shown> shown;
  for (uint32_t loop = 1; loop <= 5; ++loop) {
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
      while (ShouldWait(movie)) platform::sim::Clock().AdvanceMilliseconds(1);
      DecodeFrame(movie);
      if (movie->reportedFrame != frame) return 101;
      for (const uint32_t marked : kMarked) {
        if (frame == marked) shown.push_back({loop, frame, Now()});
      }
      if (loop == 4 && frame == 13) {
        PauseMovie(movie, 1);
        for (int i = 0; i < 100; ++i) {
          ShouldWait(movie);
          platform::sim::Clock().AdvanceMilliseconds(10);
        }
        PauseMovie(movie, 0);
      }
      if (loop == 5 && frame == 3) platform::sim::Clock().AdvanceMilliseconds(1500);
      AdvanceFrame(movie);
    }
  }
  // A sixth pass seeks back from frame 25 to 11: the marks of 11 and 21 follow the seek.
  bool sought = false;
  for (uint32_t frame = 1; frame <= kFrames; ++frame) {
    while (ShouldWait(movie)) platform::sim::Clock().AdvanceMilliseconds(1);
    DecodeFrame(movie);
    if (movie->reportedFrame != frame) return 102;
    if (sought && (frame == 11 || frame == 21)) shown.push_back({6, frame, Now()});
    AdvanceFrame(movie);
    if (frame == 25 && !sought) {
      frame = SeekMovie(movie, 11) - 1;
      sought = true;
    }
  }
  const uint32_t skips = movie->soundSkips;
  CloseMovie(movie);
  platform::sim::Sound().SetSink(nullptr, nullptr);
  int apart = skips == 1 ? 0 : 1;
  for (const Shown& s : shown) {
    // The stall plays the sound that lay ahead of frame 3, frame 11's among it.
    if (s.loop == 5 && s.frame == 11) continue;
    const uint64_t distance = onsets.Nearest(s.at);
    std::fprintf(stderr, "loop %u frame %u: heard %.1f ms from its picture\n", s.loop, s.frame,
                 distance / 1000.0);
    if (distance > kFrameUs) ++apart;
  }
  return apart;
}

class AvSync : public ::testing::TestWithParam<SoundDriverProvider> {
 protected:
  void SetUp() override {
    platform::GetPlatform();
    platform::sim::Sound().Reset();
    ReadMilliseconds();
    platform::sim::Clock().AdvanceMilliseconds(1000);
  }
};

TEST_P(AvSync, EveryMarkIsHeardWithinAFrameOfItsPicture) {
  // A process keeps the driver its first track opened with: each runs in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(PlayMarkedMovie(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, AvSync, ::testing::Values(WaveOutProvider, DirectSoundProvider),
                         [](const auto& info) {
                           return info.param == WaveOutProvider ? "WaveOut" : "DirectSound";
                         });

}  // namespace
}  // namespace vexa::testing
