/*
 * Drives the simulated sound driver through the function table in SoundTrack, with a hand-advanced
 * clock in place of real time, then checks how SoundDriverChoice picks a provider. Each fixture
 * test opens one track, fills it through Offer, moves the clock and looks at Ready and the
 * underrun count. At 16000 bytes a second one chunk of 800 bytes lasts 50 ms, which is where the
 * clock steps come from.
 */
#include "sound/sim_sound_driver.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_backend.h"
#include "sound/driver_choice.h"

namespace vexa {
namespace {

using platform::sim::SimClock;

class SimDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(open_, nullptr);
    // 8000 Hz 16-bit mono: 16000 bytes a second, chunks of 800 bytes, four held.
    ASSERT_TRUE(open_(&track_, 8000, 16, 1, 0, nullptr));
  }
  void TearDown() override { track_.Close(&track_); }

  // Offers one chunk; true when the driver took it.
  bool Offer() {
    if (!track_.Ready(&track_)) return false;
    uint8_t* destination = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(track_.GetBuffer(&track_, &destination, &size));
    EXPECT_EQ(size, 800u);
    return track_.Commit(&track_, size) == 1;
  }

  // Declared before open_, whose initializer takes its address, and destroyed after it.
  SimClock clock_;
  OpenSoundDeviceFn open_ = SimSoundDriverProvider(&clock_);
  SoundTrack track_{};
};

TEST_F(SimDriverTest, OpensWithItsFields) {
  EXPECT_EQ(track_.chunkSourceBytes, 800u);
  EXPECT_EQ(track_.deviceOn, 1u);
  EXPECT_EQ(track_.underrun, 0u);
  EXPECT_EQ(track_.SetChannelMap, nullptr);
  SoundTrack eight{};
  ASSERT_TRUE(open_(&eight, 8000, 8, 2, 0, nullptr));
  EXPECT_EQ(eight.chunkSourceBytes, 1600u);  // twice the device chunk
  eight.Close(&eight);
  // 12 bits a sample is refused, on a track that was closed just before.
  EXPECT_FALSE(open_(&eight, 8000, 12, 1, 0, nullptr));
}

TEST_F(SimDriverTest, PlaysAsTheClockRuns) {
  int taken = 0;
  while (Offer()) ++taken;
  EXPECT_EQ(taken, 4);
  // After 49 ms only 784 bytes have been played, 16 short of room for a chunk; the next
  // millisecond completes the 800.
  clock_.AdvanceMilliseconds(49);
  EXPECT_FALSE(track_.Ready(&track_));
  clock_.AdvanceMilliseconds(1);
  EXPECT_TRUE(Offer());
  EXPECT_FALSE(track_.Ready(&track_));
  EXPECT_EQ(track_.underrun, 0u);
}

TEST_F(SimDriverTest, RunningDryIsAnUnderrun) {
  EXPECT_TRUE(Offer());
  clock_.AdvanceMilliseconds(50);
  // The result is not needed; Ready is called before each look at the underrun count.
  track_.Ready(&track_);
  EXPECT_EQ(track_.underrun, 0u);  // exactly used up
  clock_.AdvanceMilliseconds(10);
  track_.Ready(&track_);
  EXPECT_EQ(track_.underrun, 1u);
  // Silence before any sound, or after the device was switched on again, is no underrun.
  track_.underrun = 0;
  EXPECT_FALSE(track_.SetOn(&track_, 0));
  EXPECT_FALSE(track_.Ready(&track_));
  EXPECT_TRUE(track_.SetOn(&track_, 1));
  clock_.AdvanceMilliseconds(500);
  track_.Ready(&track_);
  EXPECT_EQ(track_.underrun, 0u);
}

TEST_F(SimDriverTest, PausedDevicesHoldTheirSound) {
  while (Offer()) {
  }
  EXPECT_EQ(track_.Pause(&track_, 1), 1u);
  EXPECT_FALSE(track_.Ready(&track_));
  clock_.AdvanceMilliseconds(1000);
  EXPECT_EQ(track_.Pause(&track_, 0), 0u);
  EXPECT_FALSE(track_.Ready(&track_));  // still full after the pause
  // 100 ms plays 1600 bytes, so exactly two chunks fit and the third offer fails.
  clock_.AdvanceMilliseconds(100);
  EXPECT_TRUE(Offer());
  EXPECT_TRUE(Offer());
  EXPECT_FALSE(Offer());
  EXPECT_EQ(track_.underrun, 0u);
}

// A provider that yields no open function, standing for a driver that cannot work here.
OpenSoundDeviceFn NoDriver(void*) {
  return nullptr;
}

TEST(SoundDriverChoice, OneDriverOnceTracksAreOpen) {
  SoundDriverChoice choice;
  // Without a usable provider, and with none chosen earlier, Select gives 0.
  EXPECT_EQ(choice.Select(nullptr, nullptr), 0);
  EXPECT_EQ(choice.Select(NoDriver, nullptr), 0);
  EXPECT_EQ(choice.open(), nullptr);
  EXPECT_EQ(choice.Select(SimSoundDriverProvider, nullptr), 1);
  EXPECT_NE(choice.open(), nullptr);
  // A driver that cannot work keeps the earlier one.
  EXPECT_EQ(choice.Select(NoDriver, nullptr), 1);
  EXPECT_NE(choice.open(), nullptr);
  EXPECT_EQ(choice.Select(SimSoundDriverProvider, nullptr), 1);
  // From here on the choice is locked: selecting the same provider still gives 1, another gives 0,
  // and open() does not change.
  choice.CountOpenedTrack();
  const OpenSoundDeviceFn before = choice.open();
  EXPECT_EQ(choice.Select(SimSoundDriverProvider, nullptr), 1);  // the same driver again
  EXPECT_EQ(choice.Select(NoDriver, nullptr), 0);
  EXPECT_EQ(choice.open(), before);
}

}  // namespace
}  // namespace vexa
