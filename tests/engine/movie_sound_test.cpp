/*
 * Checks how opening a movie sets up its sound tracks and how decoded sound passes through a
 * track's ring to the device. The simulated driver and clock stand in for real ones, so time moves
 * only when a test advances it. DecodeFrame fills the ring and FeedSound empties it, both sharing
 * the client lock that the tests take before they look at ring fields.
 */
#include "engine/movie_sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/audio_packet.h"
#include "engine/frame_cycle.h"
#include "engine/movie.h"
#include "engine/movie_open.h"
#include "engine/open_settings.h"
#include "platform/milliseconds.h"
#include "platform/sim/sim_backend.h"
#include "sound/driver_choice.h"
#include "sound/sim_sound_driver.h"
#include "support/engine_movies.h"
#include "support/movie_image.h"

namespace vexa::testing {
namespace {

class MovieSound : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectSoundDriver(SimSoundDriverProvider, &platform::sim::Clock());
    ReadMilliseconds();
    platform::sim::Clock().AdvanceMilliseconds(1000);
  }
  Movie* Open(const std::vector<uint8_t>& image, uint32_t flags = 0) {
    Movie* movie = OpenMovie(image.data(), flags | MOVIE_SOURCE_MEMORY);
    // Only opened movies are recorded, so TearDown never hands a null to CloseMovie.
    if (movie != nullptr) movies_.push_back(movie);
    return movie;
  }
  void TearDown() override {
    for (Movie* movie : movies_) CloseMovie(movie);
  }
  std::vector<Movie*> movies_;
};

TEST_F(MovieSound, DeviceRateFollowsARateOverride) {
  const std::vector<uint8_t> image =
      BuildEngineMovie({.frames = 10, .sound = true, .trackBufferSize = 65536});
  struct Case {
    int32_t numerator, denominator;
    uint32_t preroll;  // 750 ms at the device rate
  };
  // 16-bit mono sound at 8000 Hz is 16000 bytes a second, so 750 ms is 12000 bytes. The file runs
  // at 10 frames a second, so 20 doubles the device rate and the preroll, and 5 halves them. Both
  // -1 and 0/0 leave the sound at its own rate.
  for (const Case& c :
       {Case{-1, 0, 12000}, Case{20, 1, 24000}, Case{5, 1, 6000}, Case{0, 0, 12000}}) {
    SetNextRate(c.numerator, c.denominator);
    Movie* movie = Open(image, MOVIE_RATE_OVERRIDE);
    ASSERT_EQ(movie->playedTrackCount, 1u);
    EXPECT_EQ(movie->soundTracks[0].prerollBytes, c.preroll) << c.numerator;
  }
}

TEST_F(MovieSound, TracksThatCannotPlayLeaveTheList) {
  TestMovie test;
  // The first track has a sample rate of 0 and cannot play.
  test.tracks = {
      {1024, 0, 0}, {1024, TRACK_RDFT | TRACK_16BIT | 8000, 1}, {1024, TRACK_DCT | 11025, 2}};
  for (int i = 0; i < 3; ++i) test.frames.push_back({{{}, {}, {}}, {}, i == 0});
  const std::vector<uint8_t> image = BuildMovieImage(test);
  const uint32_t ids[] = {0, 2, 1};
  SetNextTracks(3, ids);
  Movie* movie = Open(image, MOVIE_TRACK_LIST);
  ASSERT_NE(movie, nullptr) << GetOpenError();
  ASSERT_EQ(movie->playedTrackCount, 2u);
  // The remaining tracks keep the order of the request, and soundTracks follows that order:
  // soundTracks[0] belongs to track 2, not track 0.
  EXPECT_EQ(movie->playedTracks[0], 2u);
  EXPECT_EQ(movie->playedTracks[1], 1u);
  EXPECT_EQ(movie->soundTracks[0].to8Bit, 1u);  // the DCT track is 8-bit
  // 11025 / 20 is 551.25, rounded down to 551 samples. The ring holds two bytes a sample even when
  // the device gets 8 bits.
  EXPECT_EQ(movie->soundTracks[0].chunkSourceBytes, 2 * 551u);
  EXPECT_EQ(movie->soundTracks[1].to8Bit, 0u);
  // The slot after the last played track stays without driver operations.
  EXPECT_EQ(movie->soundTracks[2].Ready, nullptr);
  EXPECT_EQ(movie->soundTracks[0].clockFactor, 0x10000u);
  EXPECT_EQ(movie->soundRunning, 1u);
}

TEST_F(MovieSound, DecodedSoundGoesIntoTheRingUnderTheLock) {
  const std::vector<uint8_t> image =
      BuildEngineMovie({.frames = 10, .sound = true, .trackBufferSize = 65536});
  Movie* movie = Open(image);
  PauseMovie(movie, 1);  // nothing is fed to the device
  // What the first frame's packet decodes to, decoded on its own.
  TrackPacket packets[1], video;
  // The packet has to be taken before DecodeFrame, while the movie still stands at its first
  // frame's data.
  ASSERT_EQ(WalkFrame(movie->framePacket, movie->framePacketLength, 1, packets, &video), nullptr);
  std::vector<uint8_t> expected;
  AudioDecoder* decoder = CreateAudioDecoder(8000, 1, 0);
  DecodeAudioPacket(
      decoder, packets[0].data, packets[0].length,
      [](void* context, const uint8_t* bytes, uint32_t count) {
        static_cast<std::vector<uint8_t>*>(context)->insert(
            static_cast<std::vector<uint8_t>*>(context)->end(), bytes, bytes + count);
      },
      &expected);
  DestroyAudioDecoder(decoder);
  ASSERT_GT(expected.size(), 0u);

  DecodeFrame(movie);
  const SoundTrack& track = movie->soundTracks[0];
  LockClient(&movie->soundClient);
  EXPECT_EQ(track.ringFilled, expected.size());
  EXPECT_EQ(std::vector<uint8_t>(track.ringRead, track.ringRead + track.ringFilled), expected);
  UnlockClient(&movie->soundClient);

  // Feeding gives way while another thread holds the lock.
  PauseSoundTracks(movie, 0);
  // The stages fix the order: the holder takes the lock and sets 1, this thread tries to feed and
  // sets 2, and only then does the holder let go. If FeedSound waited for the lock, stage 2 would
  // never come and the test would hang.
  std::atomic<int> stage{0};
  uint32_t before = 0, after = 0;
  std::thread holder([&] {
    LockClient(&movie->soundClient);
    before = track.ringFilled;
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    after = track.ringFilled;
    UnlockClient(&movie->soundClient);
  });
  while (stage != 1) std::this_thread::yield();
  FeedSound(movie);
  stage = 2;
  holder.join();
  // Both values were written by the holder under the lock and are read only after join.
  EXPECT_EQ(after, before);
  // With the lock free, the same call now moves sound to the device.
  FeedSound(movie);
  LockClient(&movie->soundClient);
  EXPECT_EQ(track.ringFilled, before - 4 * track.chunkSourceBytes);  // the device holds four
  UnlockClient(&movie->soundClient);
}

}  // namespace
}  // namespace vexa::testing
