#include "sound/direct_sound_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/milliseconds.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_sound.h"
#include "sound/driver_choice.h"
#include "sound/wave_out_driver.h"

namespace vexa {
namespace {

using platform::sim::SimSound;
using platform::sim::SimSoundBuffer;

SimSound& Sim() {
  return platform::sim::Sound();
}
void Advance(uint32_t ms) {
  platform::sim::Clock().AdvanceMilliseconds(ms);
}

class DirectSoundDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GetPlatform();
    Sim().Reset();
    ReadMilliseconds();  // the engine clock's first reading is 0
    Advance(1000);
  }
  void TearDown() override {
    for (SoundTrack& track : tracks_) {
      if (track.Close != nullptr) track.Close(&track);
    }
    EXPECT_EQ(Sim().LiveObjects(), 0u);
  }

  // Opens track i of a movie of frames at 10 frames a second.
  bool Open(uint32_t i, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t frames = 1000) {
    const OpenSoundDeviceFn open = DirectSoundProvider(nullptr);
    if (open == nullptr) return false;
    length_ = {frames, 10, 1};
    return open(&tracks_[i], rate, bits, channels, 0, &length_) != 0;
  }
  DirectSoundTrack& State(uint32_t i = 0) { return *DirectSoundState(&tracks_[i]); }
  SimSoundBuffer& Buffer(uint32_t i = 0) { return Sim().buffer(i); }
  // Writes up to bytes of value into the destination the driver offers; returns the bytes
  // written, 0 when it offers none.
  uint32_t Offer(uint32_t bytes, uint8_t value = 0x11, uint32_t i = 0) {
    SoundTrack& track = tracks_[i];
    if (!track.Ready(&track)) return 0;
    uint8_t* destination = nullptr;
    uint32_t size = 0;
    if (!track.GetBuffer(&track, &destination, &size)) return 0;
    const uint32_t n = std::min(bytes, size);
    std::memset(destination, value, n);
    EXPECT_EQ(track.Commit(&track, n), 1u);
    return n;
  }
  // 8000 Hz 16-bit mono: 10240-byte buffer, units of 1024 bytes, resync at 9216; started.
  void OpenStarted() {
    ASSERT_TRUE(Open(0, 8000, 16, 1));
    ASSERT_EQ(Offer(10240), 10240u);
    ASSERT_EQ(State().playing, 1u);
  }

  MovieLength length_{};
  SoundTrack tracks_[2] = {};
};

TEST_F(DirectSoundDriver, SizesOfTheWorkedExamples) {
  struct Case {
    uint32_t rate, bits, channels, bufferSize, unitBytes, resync, chunkSourceBytes;
  };
  for (const Case& c : {Case{44100, 16, 2, 106496, 8960, 95846, 8960},
                        Case{22050, 8, 1, 13312, 1280, 11980, 2560}}) {
    ASSERT_TRUE(Open(0, c.rate, c.bits, c.channels)) << c.rate;
    EXPECT_EQ(State().bufferSize, c.bufferSize);
    EXPECT_EQ(State().unitBytes, c.unitBytes);
    EXPECT_EQ(State().resyncThreshold, c.resync);
    EXPECT_EQ(tracks_[0].chunkSourceBytes, c.chunkSourceBytes);
    EXPECT_EQ(State().maxGapMs, 540u);
    EXPECT_EQ(State().grant, c.bufferSize);  // a long movie's first grant: the whole buffer
    EXPECT_NE(tracks_[0].SetChannelVolumes, nullptr);
    const SimSoundBuffer& buffer = Buffer();
    EXPECT_EQ(buffer.memory.size(), c.bufferSize);
    EXPECT_EQ(buffer.flags, 0x180E0u);
    EXPECT_EQ(buffer.memory[7], c.bits == 16 ? 0 : 0x80);  // silent from the start
    EXPECT_FALSE(buffer.playing);
    tracks_[0].Close(&tracks_[0]);
    tracks_[0] = {};
  }
}

TEST_F(DirectSoundDriver, DecibelsOfVolumeAndPan) {
  const std::array<int16_t, 128>& table = DecibelTable();
  EXPECT_EQ(table[0], -10000);
  EXPECT_EQ(table[1], -4208);
  EXPECT_EQ(table[2], -3606);
  EXPECT_EQ(table[3], -3253);
  EXPECT_EQ(table[125], -14);
  EXPECT_EQ(table[126], -7);
  EXPECT_EQ(table[127], 0);
  ASSERT_TRUE(Open(0, 22050, 16, 2));
  SoundTrack& track = tracks_[0];
  EXPECT_EQ(Buffer().pan, 0);  // the initial 0x7FFF is within 0.25 dB of the centre
  EXPECT_EQ(Buffer().volume, 0);
  struct Case {
    uint32_t pan;
    int32_t value;
  };
  for (const Case& c : {Case{0, -10000}, Case{0x8000, 0}, Case{0x10000, 10000},
                        Case{0x20000, 10000}, Case{0x4000, table[64]}, Case{0xC000, -table[64]}}) {
    track.SetPan(&track, c.pan);
    EXPECT_EQ(Buffer().pan, c.value) << std::hex << c.pan;
  }
  for (const auto& [volume, value] :
       {std::pair<uint32_t, int32_t>{0x7FFF, 0}, {0, -10000}, {0xFFFF, 0}, {0x4000, table[63]}}) {
    track.SetVolume(&track, volume);
    EXPECT_EQ(Buffer().volume, value) << std::hex << volume;
  }
  const uint32_t ids[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint32_t volumes[9] = {0x7FFF, 0, 0x4000, 0, 0, 0, 0, 0, 0};
  track.SetChannelVolumes(&track, ids, volumes, 9);
  EXPECT_EQ(State().channelVolumeCount, 8u);
  EXPECT_EQ(State().channelVolumes[0], 0);
  EXPECT_EQ(State().channelVolumes[1], -10000);
  EXPECT_EQ(State().channelVolumes[2], table[63]);
  track.SetChannelMap(&track, ids, 3);
  EXPECT_EQ(State().channelMapCount, 3u);
  EXPECT_EQ(Buffer().frequency, 22050u);
}

TEST_F(DirectSoundDriver, PlaybackStartsWhenTheFirstGrantIsWritten) {
  ASSERT_TRUE(Open(0, 8000, 16, 1));
  EXPECT_EQ(Offer(6000), 6000u);
  EXPECT_FALSE(Buffer().playing);
  EXPECT_EQ(State().grant, 4240u);
  EXPECT_EQ(Offer(10000), 4240u);  // the rest of the grant
  EXPECT_TRUE(Buffer().playing);
  EXPECT_TRUE(Buffer().looping);
  EXPECT_EQ(State().writePos, 0u);
  EXPECT_EQ(Buffer().memory[6000], 0x11);
}

TEST_F(DirectSoundDriver, AShortMovieStartsWhenAllItsSoundIsWritten) {
  ASSERT_TRUE(Open(0, 8000, 16, 1, 3));  // 0.3 s: 4800 bytes
  EXPECT_EQ(State().initialGrant, 4800u);
  EXPECT_EQ(Offer(3000), 3000u);
  EXPECT_FALSE(Buffer().playing);
  EXPECT_EQ(Offer(3000), 1800u);
  EXPECT_TRUE(Buffer().playing);
  // A movie without a length starts after one unit.
  tracks_[0].Close(&tracks_[0]);
  tracks_[0] = {};
  const OpenSoundDeviceFn open = DirectSoundProvider(nullptr);
  const MovieLength none{100, 0, 0};
  ASSERT_TRUE(open(&tracks_[0], 8000, 16, 1, 0, &none));
  EXPECT_EQ(State().initialGrant, 1024u);
}

TEST_F(DirectSoundDriver, AMarginOf1024BytesStaysBeforeThePlayCursor) {
  OpenStarted();
  Advance(127);  // the cursor moved 2032 bytes: 1008 free, less than a unit
  EXPECT_FALSE(tracks_[0].Ready(&tracks_[0]));
  Advance(1);  // 2048 bytes: a unit free after the margin
  EXPECT_TRUE(tracks_[0].Ready(&tracks_[0]));
  EXPECT_EQ(State().grant, 1024u);
  EXPECT_EQ(Offer(5000, 0x22), 1024u);
  EXPECT_EQ(State().writePos, 1024u);
  EXPECT_EQ(tracks_[0].underrun, 0u);
  // A smaller space is taken while part of a grant is still unwritten.
  Advance(64);
  ASSERT_TRUE(tracks_[0].Ready(&tracks_[0]));
  EXPECT_EQ(State().grant, 1024u);
  EXPECT_EQ(Offer(600), 600u);
  Advance(10);  // 160 bytes more: 584 free, and 424 of the grant unwritten
  EXPECT_TRUE(tracks_[0].Ready(&tracks_[0]));
  EXPECT_EQ(State().grant, 584u);
  EXPECT_EQ(Offer(584), 584u);
  Advance(10);  // 744 free, with the grant used up
  EXPECT_FALSE(tracks_[0].Ready(&tracks_[0]));
}

TEST_F(DirectSoundDriver, AGapOf540MillisecondsResyncs) {
  OpenStarted();
  Advance(300);
  ASSERT_TRUE(tracks_[0].Ready(&tracks_[0]));
  // Nothing more is written: the device runs on past the writer, which only the gap shows.
  Advance(539);
  tracks_[0].Ready(&tracks_[0]);
  EXPECT_EQ(tracks_[0].underrun, 0u);
  EXPECT_EQ(State().writePos, 0u);
  Advance(540);
  tracks_[0].Ready(&tracks_[0]);
  EXPECT_EQ(tracks_[0].underrun, 1u);
  // Half a buffer of silence from the write cursor on, and the writer after it.
  uint32_t play = 0, write = 0;
  Buffer().GetCurrentPosition(&play, &write);
  EXPECT_EQ(State().writePos, (write + 5120) % 10240);
  EXPECT_EQ(Buffer().memory[(write + 5119) % 10240], 0);
  EXPECT_EQ(Buffer().memory[(write + 5120) % 10240], 0x11);
}

TEST_F(DirectSoundDriver, ADeviceThatCaughtUpResyncs) {
  // Checked every 50 ms with nothing more to write, the device comes within a tenth of the
  // buffer of the writer and half a buffer of silence follows, also where the margin is a tenth
  // of the buffer.
  for (const uint32_t rate : {44100u, 8000u}) {
    ASSERT_TRUE(Open(0, rate, 16, rate == 8000 ? 1 : 2));
    const uint32_t size = State().bufferSize;
    ASSERT_EQ(Offer(size), size);
    uint32_t checks = 0;
    while (!tracks_[0].underrun && checks < 20) {
      Advance(50);
      tracks_[0].Ready(&tracks_[0]);
      ++checks;
    }
    EXPECT_EQ(tracks_[0].underrun, 1u) << rate;
    EXPECT_GE(checks, 11u) << rate;
    EXPECT_LE(checks, 12u) << rate;
    // The silence follows what was written, which the device has still to play.
    EXPECT_EQ(State().writePos, size / 2) << rate;
    EXPECT_EQ(Buffer().memory[size / 2 - 1], 0) << rate;
    EXPECT_EQ(Buffer().memory[size - 1], 0x11) << rate;
    tracks_[0].Close(&tracks_[0]);
    tracks_[0] = {};
  }
}

TEST_F(DirectSoundDriver, AnInconsistentCursorReadingPostponesTheChunk) {
  OpenStarted();
  Advance(300);
  ASSERT_TRUE(tracks_[0].Ready(&tracks_[0]));
  // The write cursor seems to have moved 3000 bytes less than the play cursor.
  const uint32_t write = State().lastWriteCursor;
  State().lastWriteCursor = (write + 3000) % 10240;
  Advance(100);
  EXPECT_FALSE(tracks_[0].Ready(&tracks_[0]));
  EXPECT_EQ(State().lastWriteCursor, (write + 3000) % 10240);  // not taken
  State().lastWriteCursor = write;
  EXPECT_TRUE(tracks_[0].Ready(&tracks_[0]));
}

TEST_F(DirectSoundDriver, PauseStopsAndResumesAndSetOnSilencesAndRefills) {
  OpenStarted();
  Advance(200);
  EXPECT_EQ(tracks_[0].Pause(&tracks_[0], 1), 1u);
  EXPECT_FALSE(Buffer().playing);
  EXPECT_FALSE(tracks_[0].Ready(&tracks_[0]));
  const uint32_t position = Buffer().position;
  Advance(2000);
  EXPECT_EQ(Buffer().position, position);
  EXPECT_EQ(tracks_[0].Pause(&tracks_[0], 0), 0u);
  EXPECT_TRUE(Buffer().playing);
  EXPECT_LE(Buffer().position - position, 32u);  // no long wait at the resume
  Advance(100);
  tracks_[0].Ready(&tracks_[0]);
  EXPECT_EQ(tracks_[0].underrun, 0u);  // the pause is no gap

  EXPECT_EQ(tracks_[0].SetOn(&tracks_[0], 0), 0u);
  EXPECT_FALSE(Buffer().playing);
  EXPECT_EQ(Buffer().position, 0u);
  EXPECT_EQ(Buffer().memory[100], 0);
  EXPECT_FALSE(tracks_[0].Ready(&tracks_[0]));
  EXPECT_EQ(tracks_[0].SetOn(&tracks_[0], 0), 0u);
  EXPECT_EQ(tracks_[0].SetOn(&tracks_[0], 1), 1u);
  EXPECT_EQ(State().grant, 10240u);
  EXPECT_EQ(Offer(10240), 10240u);  // the first fill again, from offset 0
  EXPECT_TRUE(Buffer().playing);
}

TEST_F(DirectSoundDriver, ABufferLostOnceIsRestoredAndWritten) {
  ASSERT_TRUE(Open(0, 8000, 16, 1));
  Sim().LoseBuffersOnce();
  EXPECT_EQ(Offer(10240), 10240u);
  EXPECT_FALSE(Buffer().lost);
  EXPECT_TRUE(Buffer().playing);
}

TEST_F(DirectSoundDriver, AStalledDeviceIsAskedAgainForABoundedTime) {
  OpenStarted();
  Advance(300);
  tracks_[0].Pause(&tracks_[0], 1);
  Sim().SetStalled(true);
  const uint32_t before = ReadMilliseconds();
  tracks_[0].Pause(&tracks_[0], 0);
  const uint32_t waited = ReadMilliseconds() - before;
  EXPECT_GE(waited, 150u);
  EXPECT_LE(waited, 250u);
  EXPECT_GE(Buffer().plays, 4u);  // the start, and again every 50 ms
}

TEST_F(DirectSoundDriver, TwoTracksShareOneObjectReleasedWithTheLast) {
  ASSERT_TRUE(Open(0, 22050, 16, 2));
  EXPECT_EQ(Sim().LiveObjects(), 1u);
  // The primary buffer took the first track's format and plays.
  const platform::sim::SimDirectSound& object = Sim().object(0);
  EXPECT_EQ(object.level, platform::kDsSclPriority);
  EXPECT_EQ(object.primaryBuffer.format.samplesPerSecond, 22050u);
  EXPECT_TRUE(object.primaryBuffer.playing);
  ASSERT_TRUE(Open(1, 11025, 8, 1));
  EXPECT_EQ(Sim().LiveObjects(), 1u);
  EXPECT_EQ(Sim().LiveBuffers(), 2u);
  EXPECT_EQ(object.primaryBuffer.format.samplesPerSecond, 22050u);
  tracks_[0].Close(&tracks_[0]);
  EXPECT_EQ(Sim().LiveObjects(), 1u);
  tracks_[1].Close(&tracks_[1]);
  EXPECT_EQ(Sim().LiveObjects(), 0u);
  EXPECT_EQ(Sim().LiveBuffers(), 0u);
}

TEST_F(DirectSoundDriver, TheProviderProbesAndLeavesNothingOpen) {
  EXPECT_NE(DirectSoundProvider(nullptr), nullptr);
  EXPECT_EQ(Sim().LiveObjects(), 0u);
  // A refused secondary buffer fails the open and holds no object.
  Sim().RefuseRate(11025);
  EXPECT_FALSE(Open(0, 11025, 16, 1));
  EXPECT_EQ(tracks_[0].Ready, nullptr);
  EXPECT_EQ(Sim().LiveObjects(), 0u);
  // A refused cooperative level leaves the primary format alone; tracks still play.
  Sim().RefuseCooperativeLevel(true);
  ASSERT_TRUE(Open(0, 8000, 16, 1));
  EXPECT_EQ(Sim().object(0).primaryBuffer.format.samplesPerSecond, 0u);
  EXPECT_EQ(Offer(10240), 10240u);
  EXPECT_TRUE(Buffer().playing);
  // A failing create, and then no library, leave the provider without a driver.
  tracks_[0].Close(&tracks_[0]);
  tracks_[0] = {};
  Sim().FailDirectSoundCreate(true);
  EXPECT_EQ(DirectSoundProvider(nullptr), nullptr);
}

// The driver keeps the library and the window it found for the process: these run in a fresh
// process of their own.
TEST_F(DirectSoundDriver, WithoutTheLibraryThereIsNoDriver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Sim().SetDirectSoundPresent(false);
        const bool none = DirectSoundProvider(nullptr) == nullptr &&
                          SelectSoundDriver(DirectSoundProvider, nullptr) == 0;
        std::exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DirectSoundDriver, TheCooperativeWindowIsTheLastOfThisModule) {
  int w[4];
  using Windows = std::vector<platform::TopLevelWindow>;
  struct Case {
    Windows windows;
    void* active;
    void* chosen;
  };
  const Case cases[] = {
      {{{&w[0], false, false}, {&w[1], true, false}, {&w[2], true, true}, {&w[3], true, false}},
       &w[0],
       &w[3]},
      {{{&w[0], false, false}, {&w[1], true, true}}, &w[2], &w[0]},  // no match: the first
      {{}, &w[2], &w[2]},                                            // none: the active one
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          Sim().SetWindows(c.windows, c.active);
          bool right = Open(0, 8000, 16, 1) && Sim().object(0).window == c.chosen;
          // Found once for the process.
          Sim().SetWindows({}, nullptr);
          tracks_[0].Close(&tracks_[0]);
          right = right && Open(0, 8000, 16, 1) && Sim().object(0).window == c.chosen;
          std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(DirectSoundDriver, ACallersObjectIsUsedAsItIs) {
  platform::DirectSound* object = nullptr;
  void* library = Sim().LoadLibrary("dsound.dll");
  auto create = reinterpret_cast<platform::DirectSoundCreateFn>(
      Sim().GetProcAddress(library, "DirectSoundCreate"));
  ASSERT_EQ(create(nullptr, &object, nullptr), platform::kDsOk);
  const OpenSoundDeviceFn open = DirectSoundProvider(object);
  ASSERT_NE(open, nullptr);
  length_ = {100, 10, 1};
  ASSERT_TRUE(open(&tracks_[0], 8000, 16, 1, 0, &length_));
  EXPECT_EQ(Sim().object(0).level, 0u);  // no cooperative level of the driver's own
  tracks_[0].Close(&tracks_[0]);
  tracks_[0] = {};
  EXPECT_EQ(Sim().LiveObjects(), 1u);  // the caller's stays
  object->Release();
  EXPECT_NE(DirectSoundProvider(nullptr), nullptr);
}

TEST_F(DirectSoundDriver, TheOtherDriverIsRefusedOnceATrackIsOpen) {
  SoundDriverChoice choice;
  ASSERT_EQ(choice.Select(WaveOutProvider, nullptr), 1);
  choice.CountOpenedTrack();
  EXPECT_EQ(choice.Select(DirectSoundProvider, nullptr), 0);
  EXPECT_EQ(choice.open(), WaveOutProvider(nullptr));
}

}  // namespace
}  // namespace vexa
