/*
 * Runs the wave-out driver against a simulated device and clock, covering buffer sizes,
 * prebuffering, underruns, volume, pause and reopening. Commits collect in 16 buffers until a
 * start threshold is reached, then go to the device, which sets the done flag on each header it
 * has played. The tests offer chunks, advance the clock and compare the driver's WaveOutTrack
 * state with what the device saw. The simulated sound system is shared between tests, so it is
 * reset before each one.
 */
#include "sound/wave_out_driver.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_sound.h"

namespace vexa {
namespace {

using platform::kWaveHeaderDone;
using platform::sim::SimWaveOutDevice;

class WaveOutDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GetPlatform();
    platform::sim::Sound().Reset();
  }
  void TearDown() override {
    // A failed open leaves the hooks null, and a test may clear the track itself, so Close is not
    // always there.
    if (track_.Close != nullptr) track_.Close(&track_);
  }

  // A movie of frames at 10 frames a second.
  bool Open(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t frames = 1000) {
    // Kept in a member so that the pointer passed to the driver outlives this call.
    length_ = {frames, 10, 1};
    return WaveOutProvider(nullptr)(&track_, rate, bits, channels, 0, &length_) != 0;
  }
  WaveOutTrack& State() { return *WaveOutState(&track_); }
  SimWaveOutDevice& Device() { return platform::sim::Sound().device(0); }
  // Offers one chunk of bytes; false when the driver takes none.
  bool Offer(uint32_t bytes) {
    if (!track_.Ready(&track_)) return false;
    uint8_t* destination = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(track_.GetBuffer(&track_, &destination, &size));
    EXPECT_LE(bytes, size);
    return track_.Commit(&track_, bytes) == 1;
  }
  // Headers with the done flag are the free buffers; a committed one stays out of the count until
  // it is played.
  uint32_t DoneHeaders() {
    uint32_t done = 0;
    for (uint32_t i = 0; i < kWaveOutBuffers; ++i) {
      done += (State().headers[i]->flags.load() & kWaveHeaderDone) ? 1 : 0;
    }
    return done;
  }

  MovieLength length_{};
  SoundTrack track_{};
};

TEST_F(WaveOutDriver, SizesOfTheWorkedExamples) {
  struct Case {
    uint32_t rate, bits, channels, bufferBytes, startThreshold, chunkSourceBytes;
  };
  // The sizes fit a sixteenth and a half of a second, each rounded up to a multiple of 32. For
  // 44100 Hz stereo that is 11025 to 11040 and 88200 to 88224 bytes. The 8-bit case needs 2 * 1408
  // = 2816 source bytes a buffer, as the source is 16-bit.
  for (const Case& c :
       {Case{44100, 16, 2, 11040, 88224, 11040}, Case{22050, 8, 1, 1408, 11040, 2816},
        Case{8000, 16, 1, 1024, 8000, 1024}}) {
    ASSERT_TRUE(Open(c.rate, c.bits, c.channels)) << c.rate;
    EXPECT_EQ(State().bufferBytes, c.bufferBytes) << c.rate;
    EXPECT_EQ(State().startThreshold, c.startThreshold) << c.rate;
    EXPECT_EQ(track_.chunkSourceBytes, c.chunkSourceBytes) << c.rate;
    EXPECT_EQ(track_.SetChannelMap, nullptr);
    EXPECT_EQ(track_.SetChannelVolumes, nullptr);
    EXPECT_EQ(track_.deviceOn, 1u);
    EXPECT_EQ(DoneHeaders(), 16u);  // every buffer free
    // Silence of the sample size in every buffer.
    EXPECT_EQ(State().bufferMemory[5], c.bits == 16 ? 0 : 0x80);
    EXPECT_EQ(Device().format.samplesPerSecond, c.rate);
    EXPECT_EQ(Device().format.averageBytesPerSecond, c.rate * c.bits / 8 * c.channels);
    EXPECT_EQ(Device().volume, 0xFFFFFFFFu);  // the device level is left alone at open
    track_.Close(&track_);
    track_ = {};
  }
}

TEST_F(WaveOutDriver, PlaybackStartsWithTheEighthBufferAndHandsThemAllOverWhole) {
  ASSERT_TRUE(Open(44100, 16, 2));
  // Seven full buffers are 77280 bytes. A full eighth would make 88320 and pass the threshold of
  // 88224, so a short one is offered to hold the start back until the ninth.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(Offer(11040));
  EXPECT_EQ(State().started, 0u);
  EXPECT_EQ(Device().writes, 0u);  // committed buffers wait
  ASSERT_TRUE(Offer(5000));        // 82280 bytes: still short of the threshold
  EXPECT_EQ(State().started, 0u);
  ASSERT_TRUE(Offer(11040));
  EXPECT_EQ(State().started, 1u);
  EXPECT_EQ(Device().writes, 9u);
  // This includes header 7, to which only 5000 bytes were committed: buffers that waited for the
  // start are written at full length.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(State().headers[i]->length, 11040u) << i;
  // Once started each commit is written at once, with its own length.
  ASSERT_TRUE(Offer(3000));
  EXPECT_EQ(Device().writes, 10u);
  EXPECT_EQ(State().headers[9]->length, 3000u);
  EXPECT_EQ(DoneHeaders(), 6u);
}

TEST_F(WaveOutDriver, AShortMovieStartsOnceAllItsSoundIsCommitted) {
  ASSERT_TRUE(Open(44100, 16, 2, 3));  // 0.3 s: 52920 bytes
  EXPECT_EQ(State().movieBytes, 52920u);
  // The usual threshold of 88224 bytes exceeds the whole movie, so it is lowered to the movie's
  // own size; otherwise playback would never begin.
  EXPECT_EQ(State().startThreshold, 52920u);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Offer(11040));
  EXPECT_EQ(State().started, 0u);
  // The last 8760 bytes bring the total from 44160 to exactly 52920.
  ASSERT_TRUE(Offer(52920 - 4 * 11040));
  EXPECT_EQ(State().started, 1u);
  EXPECT_EQ(Device().writes, 5u);
}

TEST_F(WaveOutDriver, BuffersAreDoneAsTheDevicePlaysThemAndADryDevicePrebuffersAgain) {
  ASSERT_TRUE(Open(8000, 16, 1));  // buffers of 1024 bytes, 64 ms; start at 8000 bytes
  // The eighth commit reaches 8192 bytes and starts playback; the other eight are written at once.
  // The clock stands still, so none is played yet.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(Offer(1024));
  EXPECT_FALSE(track_.Ready(&track_));  // all 16 queued
  EXPECT_EQ(DoneHeaders(), 0u);
  platform::sim::Clock().AdvanceMilliseconds(64);
  EXPECT_EQ(DoneHeaders(), 1u);
  ASSERT_TRUE(Offer(1024));  // the next in turn: buffer 0
  EXPECT_EQ(State().lastQueued, 0);
  // The 16 queued buffers last 1024 ms, so the device runs dry well within this step.
  platform::sim::Clock().AdvanceMilliseconds(2000);
  EXPECT_EQ(DoneHeaders(), 16u);
  // This call must come before the checks below: Ready is where the driver notices the dry device,
  // counts the underrun and returns to prebuffering.
  EXPECT_TRUE(track_.Ready(&track_));
  EXPECT_EQ(track_.underrun, 1u);
  EXPECT_EQ(State().started, 0u);
  EXPECT_EQ(State().fillIndex, 0);  // after the underrun the next chunk goes to buffer 0
  const uint32_t writes = Device().writes;
  // 7 * 1024 = 7168 bytes stay below the threshold of 8000; the eighth makes 8192.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(Offer(1024));
  EXPECT_EQ(Device().writes, writes);  // half a second again before it starts
  ASSERT_TRUE(Offer(1024));
  EXPECT_EQ(Device().writes, writes + 8);
}

TEST_F(WaveOutDriver, TheNextBufferInTurnOrElseTheLowestFreeOne) {
  ASSERT_TRUE(Open(8000, 16, 1));
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(Offer(1024));
  platform::sim::Clock().AdvanceMilliseconds(64 * 3);  // buffers 0 to 2 played
  ASSERT_TRUE(Offer(1024));
  EXPECT_EQ(State().lastQueued, 0);  // 15 + 1 wraps to 0
  ASSERT_TRUE(Offer(1024));
  EXPECT_EQ(State().lastQueued, 1);
  ASSERT_TRUE(Offer(1024));
  EXPECT_EQ(State().lastQueued, 2);
  // With every buffer queued again, fillIndex is -1, and GetBuffer must refuse before it writes
  // through the null pointers passed here.
  EXPECT_FALSE(track_.Ready(&track_));
  EXPECT_EQ(State().fillIndex, -1);
  EXPECT_FALSE(track_.GetBuffer(&track_, nullptr, nullptr));
  EXPECT_FALSE(track_.Commit(&track_, 10));
}

TEST_F(WaveOutDriver, VolumeAndPanSetTheChannelLevels) {
  ASSERT_TRUE(Open(8000, 16, 2));
  struct Case {
    uint32_t volume, pan, levels;
  };
  // The low 16 bits are the left level, the high 16 the right. Pan only lowers the side it moves
  // away from: at 0x4000 the left stays at 0x7FFF and the right drops to 0x4000. Pan 0 silences
  // the right, 0x10000 the left.
  for (const Case& c : {Case{0x10000, 0x7FFF, 0x7FFF7FFF}, Case{0xFFFF, 0, 0x00007FFF},
                        Case{0xFFFF, 0x10000, 0x7FFF0000}, Case{0x8000, 0x8000, 0x3FFF3FFE},
                        Case{0, 0x8000, 0}, Case{0xFFFFFFFF, 0x4000, 0x40007FFF}}) {
    track_.SetVolume(&track_, c.volume);
    track_.SetPan(&track_, c.pan);
    EXPECT_EQ(Device().volume, c.levels) << std::hex << c.volume << " " << c.pan;
  }
  // The last case asked for 0xFFFFFFFF, which is limited to 0x7FFF; a pan beyond 0x10000 is
  // limited in the same way.
  EXPECT_EQ(State().volume, 0x7FFFu);
  track_.SetPan(&track_, 0x20000);
  EXPECT_EQ(State().pan, 0x10000u);
}

TEST_F(WaveOutDriver, PauseHoldsTheDeviceAndSetOnClosesAndReopensIt) {
  ASSERT_TRUE(Open(8000, 16, 1));
  // 8192 bytes, just enough to start playback, with eight buffers left free.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Offer(1024));
  EXPECT_EQ(track_.Pause(&track_, 1), 1u);
  EXPECT_TRUE(Device().paused);
  // Refused because of the pause, although eight buffers are free.
  EXPECT_FALSE(track_.Ready(&track_));
  platform::sim::Clock().AdvanceMilliseconds(1000);
  EXPECT_EQ(DoneHeaders(), 8u);  // nothing played while paused
  EXPECT_EQ(track_.Pause(&track_, 0), 0u);
  EXPECT_FALSE(Device().paused);
  platform::sim::Clock().AdvanceMilliseconds(64);
  EXPECT_EQ(DoneHeaders(), 9u);

  EXPECT_EQ(track_.SetOn(&track_, 1), 1u);  // already on: nothing changes
  EXPECT_EQ(platform::sim::Sound().OpenDevices(), 1u);
  EXPECT_EQ(track_.SetOn(&track_, 0), 0u);
  EXPECT_EQ(platform::sim::Sound().OpenDevices(), 0u);
  // Switching off hands back the seven buffers that were still unplayed.
  EXPECT_EQ(DoneHeaders(), 16u);
  EXPECT_FALSE(track_.Ready(&track_));
  EXPECT_EQ(track_.SetOn(&track_, 0), 0u);
  EXPECT_EQ(track_.SetOn(&track_, 1), 1u);
  EXPECT_EQ(platform::sim::Sound().OpenDevices(), 1u);
  // The reopened device starts from scratch: it prebuffers again and has no last queued buffer.
  EXPECT_EQ(State().started, 0u);
  EXPECT_EQ(State().lastQueued, -1);
  EXPECT_EQ(Device().volume, 0xFFFFFFFFu);  // no level was asked for: the device keeps its own

  // A level asked for holds on the device opened again.
  track_.SetVolume(&track_, 0x8000);
  EXPECT_EQ(track_.SetOn(&track_, 0), 0u);
  EXPECT_EQ(track_.SetOn(&track_, 1), 1u);
  EXPECT_EQ(Device().volume, 0x3FFF3FFFu);
}

TEST_F(WaveOutDriver, ARefusedFormatFailsTheOpenAndKeepsNothing) {
  platform::sim::Sound().RefuseRate(11025);
  EXPECT_FALSE(Open(11025, 16, 1));
  // Null hooks are also what keeps TearDown from closing a track that never opened.
  EXPECT_EQ(track_.Ready, nullptr);
  EXPECT_EQ(track_.driverData, nullptr);
  EXPECT_EQ(platform::sim::Sound().OpenDevices(), 0u);
  EXPECT_FALSE(Open(8000, 12, 1));
  // A device refused when switching on again leaves the track off.
  platform::sim::Sound().RefuseRate(0);
  // The refusal was lifted above, so the same rate opens now and the device can be refused later,
  // on reopening.
  ASSERT_TRUE(Open(11025, 16, 1));
  EXPECT_EQ(track_.SetOn(&track_, 0), 0u);
  platform::sim::Sound().RefuseRate(11025);
  EXPECT_EQ(track_.SetOn(&track_, 1), 0u);
  EXPECT_EQ(track_.deviceOn, 0u);
}

}  // namespace
}  // namespace vexa
