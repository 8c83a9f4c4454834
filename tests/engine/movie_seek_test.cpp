#include "engine/movie_seek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/open_settings.h"
#include "engine/statistics.h"
#include "engine_fixture.h"
#include "format/movie_file.h"
#include "support/decoded_sound.h"
#include "support/encoded_movies.h"
#include "support/movie_image.h"

namespace vexa::testing {
namespace {

// How the movie reaches the engine.
enum class Source { kMemory, kPreloaded, kStreamed, kStreamedWithoutThread };

struct Pictures {
  std::vector<std::vector<uint8_t>> planes, alphas;  // per frame, from frame 1
};

class MovieSeek : public EngineTest {
 protected:
  Movie* OpenFrom(Source source, const std::vector<uint8_t>& image, uint32_t flags) {
    if (source == Source::kMemory) return OpenImage(image, flags);
    files_.push_back(std::make_unique<TempFile>(image));
    if (source == Source::kPreloaded) return Open(files_.back()->path(), flags | MOVIE_PRELOAD);
    // A ring far smaller than the file, so that seeking back leaves it.
    SetNextReadBufferSize(8192);
    flags |= MOVIE_READ_BUFFER_SIZE;
    if (source == Source::kStreamedWithoutThread) flags |= MOVIE_NO_READ_THREAD;
    return Open(files_.back()->path(), flags);
  }

  static std::vector<uint8_t> Planes(const Movie* m) {
    const uint8_t* p = m->pictureBuffers[m->currentPicture];
    return {p, p + size_t{m->lumaWidth} * m->lumaHeight * 3 / 2};
  }
  static std::vector<uint8_t> Alpha(const Movie* m) {
    const uint8_t* a = m->alphaBuffers[m->currentPicture];
    if (a == nullptr) return {};
    return {a, a + size_t{m->lumaWidth} * m->lumaHeight};
  }

  // Every frame as a decode from the start gives it.
  Pictures StraightDecode(const std::vector<uint8_t>& image, uint32_t flags) {
    Movie* movie = OpenImage(image, flags);
    Pictures pictures;
    for (uint32_t n = 1; n <= movie->frameCount; ++n) {
      DecodeFrame(movie);
      pictures.planes.push_back(Planes(movie));
      pictures.alphas.push_back(Alpha(movie));
      AdvanceFrame(movie);
    }
    Close(movie);
    return pictures;
  }

  std::vector<std::unique_ptr<TempFile>> files_;
};

struct PictureCase {
  const char* name;
  EncodedMovieSpec spec;
  bool clearKeyBits;  // a file that marks no key frame
};

// Seeks forwards and backwards, over key frames and onto them, frame by frame backwards across
// one, and on from a sought frame: every picture equals the straight decode of its frame.
TEST_F(MovieSeek, EveryPictureEqualsTheStraightDecode) {
  // Large enough that an 8 KiB ring does not preload them.
  const PictureCase cases[] = {
      {"alpha", {.width = 96, .height = 64, .keyInterval = 8, .alpha = true}, false},
      {"revision h", {.revision = 'h', .width = 96, .height = 64, .keyInterval = 8}, false},
      {"one key frame", {.width = 96, .height = 64, .keyInterval = 1000}, false},
      {"no key bits", {.width = 96, .height = 64, .keyInterval = 8}, true},
  };
  const Source sources[] = {Source::kMemory, Source::kPreloaded, Source::kStreamed,
                            Source::kStreamedWithoutThread};
  // With key frames at 1, 9, 17 and 25.
  const uint32_t targets[] = {20, 10, 9, 8, 7, 22, 23, 30, 1, 17, 16, 25, 2};
  for (const PictureCase& c : cases) {
    EncodedMovie encoded = BuildEncodedMovie(c.spec);
    if (c.clearKeyBits) {
      MovieImage image;
      ASSERT_EQ(CheckMovieImage(encoded.image.data(), encoded.image.size(), &image), nullptr);
      const size_t at = image.index.bytes - encoded.image.data();
      for (uint32_t i = 0; i < image.header.frameCount; ++i) {
        PutLE32(&encoded.image, at + 4 * i, image.index.Offset(i));
      }
    } else if (c.spec.keyInterval == 8) {
      ASSERT_EQ(encoded.keyFrames, (std::vector<uint32_t>{1, 9, 17, 25})) << c.name;
    }
    const uint32_t flags = c.spec.alpha ? MOVIE_ALPHA : 0;
    const Pictures straight = StraightDecode(encoded.image, flags);
    for (const Source source : sources) {
      Movie* movie = OpenFrom(source, encoded.image, flags);
      ASSERT_NE(movie, nullptr) << GetOpenError();
      EXPECT_EQ(IsStreaming(*movie),
                source == Source::kStreamed || source == Source::kStreamedWithoutThread);
      DecodeFrame(movie);
      for (const uint32_t n : targets) {
        const std::string where = std::string(c.name) + ", source " +
                                  std::to_string(static_cast<int>(source)) + ", frame " +
                                  std::to_string(n);
        ASSERT_EQ(SeekMovie(movie, n), n) << where;
        EXPECT_EQ(MoviePosition(movie), n) << where;
        DecodeFrame(movie);
        ASSERT_EQ(movie->halted, 0u) << where;
        EXPECT_EQ(Planes(movie), straight.planes[n - 1]) << where;
        EXPECT_EQ(Alpha(movie), straight.alphas[n - 1]) << where;
        EXPECT_EQ(std::count(movie->changedMap, movie->changedMap + movie->changedMapCount, 1),
                  movie->changedMapCount)
            << where;
        if (n < movie->frameCount) {
          AdvanceFrame(movie);
          DecodeFrame(movie);
          EXPECT_EQ(Planes(movie), straight.planes[n]) << where << ", then the next";
          EXPECT_EQ(MoviePosition(movie), n + 1) << where;
        }
      }
      Close(movie);
    }
  }
}

TEST_F(MovieSeek, ClampsAtBothEndsAndRefusesWhatItCannotSeek) {
  const EncodedMovie encoded = BuildEncodedMovie({.frames = 12});
  const Pictures straight = StraightDecode(encoded.image, 0);
  Movie* movie = OpenImage(encoded.image);
  EXPECT_EQ(SeekMovie(movie, 0), 1u);
  EXPECT_EQ(SeekMovie(movie, 999), 12u);
  DecodeFrame(movie);
  EXPECT_EQ(Planes(movie), straight.planes[11]);
  EXPECT_EQ(SeekMovie(nullptr, 3), 0u);
  EXPECT_EQ(MoviePosition(nullptr), 0u);
  movie->halted = 1;
  EXPECT_EQ(SeekMovie(movie, 3), 0u);
  EXPECT_EQ(movie->currentFrame, 12u);
}

// The frames decoded on the way are not counted as played, and the target is due at once.
TEST_F(MovieSeek, CountsOnlyTheShownFramesAndMakesTheTargetDue) {
  const EncodedMovie encoded = BuildEncodedMovie({.keyInterval = 1000});
  Movie* movie = OpenImage(encoded.image);
  for (int i = 0; i < 3; ++i) {
    while (ShouldWait(movie)) Advance(1);
    DecodeFrame(movie);
    AdvanceFrame(movie);
  }
  Advance(500);
  SeekMovie(movie, 28);
  EXPECT_EQ(ShouldWait(movie), 0);
  DecodeFrame(movie);
  EXPECT_EQ(movie->reportedFrame, 28u);
  PlaybackSummary summary{};
  FillSummary(movie, &summary);
  EXPECT_EQ(summary.framesPlayed, 4u);
  EXPECT_EQ(summary.skippedBlits, 0u);
  RunningStats stats{};
  GetRunningStats(movie, &stats, 0);
  EXPECT_EQ(stats.frame, 28u);
}

// What the driver is given: the sim driver's table with its GetBuffer and Commit wrapped.
struct Heard {
  SoundTrack driver;  // the wrapped operations
  uint8_t* destination = nullptr;
  bool listening = false;
  std::vector<uint8_t> bytes;
} heard;

uint32_t HeardGetBuffer(SoundTrack* track, uint8_t** destination, uint32_t* size) {
  const uint32_t result = heard.driver.GetBuffer(track, destination, size);
  heard.destination = *destination;
  return result;
}
uint32_t HeardCommit(SoundTrack* track, uint32_t bytes) {
  if (heard.listening)
    heard.bytes.insert(heard.bytes.end(), heard.destination, heard.destination + bytes);
  return heard.driver.Commit(track, bytes);
}

struct SoundCase {
  const char* name;
  std::vector<uint32_t> seeks;  // the last one is listened to
  bool paused;                  // the last seek is made while paused
};

// After a seek the driver is given the track's sound from the target's own time on, exactly as a
// straight decode of the track has it: forwards, backwards over key frames, and while paused.
TEST_F(MovieSeek, SoundRestartsAtTheTargetsTime) {
  const EncodedMovieSpec spec{.frames = 40, .sound = true};
  const EncodedMovie encoded = BuildEncodedMovie(spec);
  const std::vector<uint8_t> pcm = DecodeTrackPcm(encoded.track, spec.soundRate, 1, false);
  const SoundCase cases[] = {
      {"forward", {27}, false},          {"back over a key frame", {30, 8}, false},
      {"onto a key frame", {17}, false}, {"early", {3}, false},
      {"paused", {33, 14}, true},
  };
  for (const SoundCase& c : cases) {
    Movie* movie = OpenImage(encoded.image);
    ASSERT_EQ(movie->playedTrackCount, 1u);
    SoundTrack& track = movie->soundTracks[0];
    heard.driver = track;
    heard.bytes.clear();
    heard.listening = false;
    track.GetBuffer = HeardGetBuffer;
    track.Commit = HeardCommit;
    auto play = [&](int frames) {
      for (int i = 0; i < frames; ++i) {
        while (ShouldWait(movie)) Advance(1);
        DecodeFrame(movie);
        AdvanceFrame(movie);
      }
    };
    play(5);
    for (size_t s = 0; s < c.seeks.size(); ++s) {
      const bool last = s + 1 == c.seeks.size();
      if (last && c.paused) {
        PauseMovie(movie, 1);
        Advance(300);
      }
      LockClient(&movie->soundClient);  // nothing is fed between the start and the seek
      heard.listening = last;
      SeekMovie(movie, c.seeks[s]);
      UnlockClient(&movie->soundClient);
      if (last && c.paused) {
        Advance(300);
        PauseMovie(movie, 0);
      }
      play(last ? 12 : 4);
    }
    EXPECT_EQ(movie->soundSkips, 0u) << c.name;
    Close(movie);
    const uint32_t target = c.seeks.back();
    const size_t from = 2 * SoundFrameOfVideoFrame(target - 1, spec.soundRate, 10, 1);
    ASSERT_GE(heard.bytes.size(), 16000u) << c.name;  // more than the 750 ms put in front
    ASSERT_LE(from + heard.bytes.size(), pcm.size()) << c.name;
    const std::vector<uint8_t> expected(pcm.begin() + from,
                                        pcm.begin() + from + heard.bytes.size());
    EXPECT_TRUE(heard.bytes == expected) << c.name;
  }
}

}  // namespace
}  // namespace vexa::testing
