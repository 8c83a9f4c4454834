#include <atomic>
#include <cstdlib>
#include <new>

#include "base/memory.h"
#include "engine/copy_frame.h"
#include "engine/statistics.h"
#include "engine_fixture.h"
#include "sound/direct_sound_driver.h"
#include "sound/wave_out_driver.h"

// Every allocation through new in this program, counted.
namespace {
std::atomic<uint64_t> newCalls{0};
}  // namespace

// None of them inlined: the compiler would take free after the replaced new for a mismatch.
[[gnu::noinline]] void* operator new(size_t bytes) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
  throw std::bad_alloc();
}
// The standard library's temporary buffers come from the nothrow form; it must pair with the
// delete below too.
[[gnu::noinline]] void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(bytes == 0 ? 1 : bytes);
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept {
  std::free(block);
}

namespace vexa::testing {
namespace {

using SteadyPlayback = EngineTest;

// Four loops of a movie with sound, each restarting the sound, through one driver; true when
// nothing was allocated after the first frame.
bool PlaysWithoutAllocating(Movie* movie, uint32_t ms) {
  std::vector<uint8_t> buffer(size_t{movie->width} * movie->height * 4);
  auto play = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      while (ShouldWait(movie)) platform::sim::Clock().AdvanceMilliseconds(ms);
      DecodeFrame(movie);
      CopyFrameToBuffer(movie, buffer.data(), static_cast<int32_t>(movie->width * 4), movie->height,
                        0, 0, 3);
      ComputeChangedRects(movie, 0);
      AdvanceFrame(movie);
    }
  };
  play(1);  // the colour tables are built at the first copy
  const uint64_t memAllocs = MemAllocCalls(), news = newCalls.load();
  play(100);
  return MemAllocCalls() == memAllocs && newCalls.load() == news && movie->framesDecoded == 101;
}

TEST_F(SteadyPlayback, NoAllocationPerFrameAfterOpen) {
  const TempFile file(BuildEngineMovie({.frames = 25, .padding = 2000, .sound = true}));
  Movie* movie = Open(file.path(), 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->playedTrackCount, 1u);
  EXPECT_TRUE(PlaysWithoutAllocating(movie, 5));
}

TEST_F(SteadyPlayback, NoAllocationPerFrameThroughEitherDriver) {
  // A process keeps the driver its first track opened with: each runs in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const SoundDriverProvider provider : {WaveOutProvider, DirectSoundProvider}) {
    EXPECT_EXIT(
        {
          SelectSoundDriver(provider, nullptr);
          const TempFile file(BuildEngineMovie({.frames = 25, .padding = 2000, .sound = true}));
          Movie* movie = Open(file.path(), 0);
          // Only the DirectSound driver fills the channel slots.
          const bool steady = movie != nullptr && movie->playedTrackCount == 1 &&
                              (movie->soundTracks[0].SetChannelMap != nullptr) ==
                                  (provider == DirectSoundProvider) &&
                              PlaysWithoutAllocating(movie, 5);
          std::exit(steady ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(SteadyPlayback, StatisticsOfARun) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 30});
  Movie* movie = OpenImage(image);
  DecodeFrame(movie);
  RunningStats stats;
  GetRunningStats(movie, &stats, 0);
  EXPECT_EQ(stats.frames, 1u);
  EXPECT_EQ(stats.time, 100u);  // the primed frame: the file's rate
  EXPECT_EQ(stats.frame, 1u);
  AdvanceFrame(movie);
  for (int i = 0; i < 19; ++i) {
    while (ShouldWait(movie)) Advance(10);
    DecodeFrame(movie);
    Advance(i == 7 ? 300 : 20);  // frame 9 takes long to show
    AdvanceFrame(movie);
  }
  GetRunningStats(movie, &stats, 0);
  EXPECT_EQ(stats.frames, 9u);  // wholeFps - 1
  EXPECT_EQ(stats.rateNumerator, 10u);
  const uint32_t frameBytes = movie->frameIndex.Entry(20) - movie->frameIndex.Entry(11);
  EXPECT_EQ(stats.dataRate, frameBytes * 10 / 9);

  PlaybackSummary summary;
  FillSummary(movie, &summary);
  EXPECT_EQ(summary.framesPlayed, 20u);
  EXPECT_EQ(summary.frameCount, 30u);
  EXPECT_EQ(summary.skippedFrames, 0u);
  // Measured at the next wait, when the following frame is already loaded: the frame shown.
  EXPECT_EQ(summary.slowestFrame, 9u);
  EXPECT_GE(summary.slowestTime, 300u);
  EXPECT_GE(summary.blitTime, 19u * 20 + 280);
  EXPECT_EQ(summary.peakDataFrame, movie->peakFrame + 1);
  EXPECT_EQ(summary.averageFrameSize, (movie->sizeField - movie->frameIndex.Offset(0)) / 30);
  EXPECT_EQ(summary.inputMemory, 0u);
  EXPECT_EQ(summary.memoryUsed, movie->memoryUsed);
  FillSummary(nullptr, &summary);
  FillSummary(movie, nullptr);
}

}  // namespace
}  // namespace vexa::testing
