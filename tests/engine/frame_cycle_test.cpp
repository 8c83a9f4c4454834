/*
 * Plays generated movies on a simulated clock and checks when the next frame is due, when a copy
 * is left out, and how lag, pauses, sound underruns and broken input affect the timing. A frame is
 * decoded, optionally copied, and then advanced past; ShouldWait is asked between these cycles.
 * The movies run at 10 frames per second, so frames are 100 ms apart, and time passes when a test
 * advances the clock, which makes the expected values exact. Frame numbers in the movie state
 * count from 1.
 */
#include <algorithm>

#include "engine/copy_frame.h"
#include "engine/movie_sound.h"
#include "engine/open_settings.h"
#include "engine_fixture.h"
#include "support/movie_image.h"

namespace vexa::testing {
namespace {

class FrameCycle : public EngineTest {
 protected:
  // Decodes the loaded frame and loads the next, as the player's cycle does without a display.
  static void Step(Movie* movie) {
    DecodeFrame(movie);
    AdvanceFrame(movie);
  }
  // A 32-bit copy; returns its result and whether it wrote.
  std::pair<int, bool> Copy(Movie* movie) {
    // The buffer is filled with 0xEE beforehand, so any other byte afterwards shows that the copy
    // wrote something, whatever its result says.
    buffer_.assign(size_t{movie->width} * movie->height * 4, 0xEE);
    const int result = CopyFrameToBuffer(
        movie, buffer_.data(), static_cast<int32_t>(movie->width * 4), movie->height, 0, 0, 3);
    return {result,
            std::any_of(buffer_.begin(), buffer_.end(), [](uint8_t b) { return b != 0xEE; })};
  }
  static uint32_t Now() { return ReadMilliseconds(); }

  std::vector<uint8_t> buffer_;
};

TEST_F(FrameCycle, WaitsForEachFrameAndCatchesUpASmallLag) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 10});
  Movie* movie = OpenImage(image);
  EXPECT_EQ(ShouldWait(movie), 0);  // nothing decoded yet
  Step(movie);
  // Due times count from this base: the second frame at 100 ms, the third at 200, the fourth at
  // 300. The third is taken at 250, and the wait for the fourth is still measured from the old
  // base, which is how the 50 ms are made up.
  const uint32_t base = movie->timingBase;
  EXPECT_EQ(ShouldWait(movie), 1);
  Advance(99);
  EXPECT_EQ(ShouldWait(movie), 1);
  Advance(1);
  EXPECT_EQ(ShouldWait(movie), 0);
  Step(movie);
  Advance(150);  // 50 ms behind: within the late limit, the clock goes on
  EXPECT_EQ(ShouldWait(movie), 0);
  Step(movie);
  EXPECT_EQ(ShouldWait(movie), 1);  // the next frame is due 50 ms from now
  Advance(50);
  EXPECT_EQ(ShouldWait(movie), 0);
  EXPECT_EQ(movie->timingBase, base);
}

TEST_F(FrameCycle, LateVideoWithoutSoundRestartsTheClock) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 10});
  Movie* movie = OpenImage(image);
  Step(movie);
  // The due frame is now 400 ms late. Without sound to keep up with, the base moves to the present
  // and the lost time is dropped.
  Advance(500);
  EXPECT_EQ(ShouldWait(movie), 0);
  EXPECT_EQ(movie->timingBase, Now());
  EXPECT_EQ(movie->timingBaseFrames, 0u);
  EXPECT_EQ(movie->lagCredit, 0u);
  Step(movie);
  EXPECT_EQ(ShouldWait(movie), 1);  // no racing to catch up
  Advance(200);
  EXPECT_EQ(ShouldWait(movie), 0);
  EXPECT_EQ(Copy(movie), std::make_pair(0, true));
  EXPECT_EQ(movie->skippedCopies, 0u);
}

TEST_F(FrameCycle, LagWithSoundIsForgivenAndTakenBackInSteps) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 40, .silentTrack = true});
  Movie* movie = OpenImage(image);
  ASSERT_EQ(movie->playedTrackCount, 1u);
  Step(movie);
  const uint32_t base = movie->timingBase;
  Advance(1000);  // 900 ms behind the frame due at 100 ms
  EXPECT_EQ(ShouldWait(movie), 0);
  // A tenth of the 900 ms lag becomes the step, and the other 810 ms are credited, that is,
  // subtracted from the elapsed time. The base itself stays put.
  EXPECT_EQ(movie->lagStep, 90u);
  EXPECT_EQ(movie->lagCredit, 810u);
  EXPECT_EQ(movie->timingBase, base);
  Step(movie);
  EXPECT_EQ(ShouldWait(movie), 1);  // 1000 - 810 = 190 of 200 ms
  Advance(10);
  EXPECT_EQ(ShouldWait(movie), 0);
  EXPECT_EQ(movie->lagCredit, 720u);
  // Each frame takes 90 ms of credit back, so the next one is due 10 ms later instead of 100: at
  // 1010 ms with 720 credited, 290 of 300 ms have passed. 630 is a multiple of 90, so the unsigned
  // counter reaches 0 exactly and the loop ends.
  for (uint32_t credit = 630; credit != 0; credit -= 90) {
    Step(movie);
    while (ShouldWait(movie)) Advance(1);
    EXPECT_EQ(movie->lagCredit, credit);
  }
}

TEST_F(FrameCycle, ThreeSkippedCopiesThenACopy) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 40, .silentTrack = true});
  for (const uint32_t flags : {0u, MOVIE_NEVER_SKIP}) {
    Movie* movie = OpenImage(image, flags);
    DecodeFrame(movie);
    EXPECT_EQ(Copy(movie), std::make_pair(0, true));
    EXPECT_EQ(ComputeChangedRects(movie, 0), 1);
    AdvanceFrame(movie);
    // ShouldWait is not called after this, so nothing forgives the lag and the copy itself finds
    // the frames late.
    Advance(1000);
    const bool neverSkip = flags != 0;
    for (int i = 0; i < 3; ++i) {
      DecodeFrame(movie);
      // The result 1 reports a late frame under both flags; MOVIE_NEVER_SKIP decides only whether
      // the picture is written all the same.
      EXPECT_EQ(Copy(movie), std::make_pair(1, neverSkip)) << i;
      EXPECT_EQ(ComputeChangedRects(movie, 0), neverSkip ? 1 : 0) << i;
      AdvanceFrame(movie);
    }
    // The fourth is copied and presented with the changes of the skipped ones.
    DecodeFrame(movie);
    // No time has passed since the skipped copies, so it is their number, not a smaller lag, that
    // lets this one through.
    EXPECT_EQ(Copy(movie), std::make_pair(0, true));
    EXPECT_EQ(movie->keepChangedMap, 0u);
    EXPECT_EQ(ComputeChangedRects(movie, 0), 1);
    EXPECT_EQ(movie->skippedCopies, neverSkip ? 0u : 3u);
    Close(movie);
  }
}

TEST_F(FrameCycle, PauseAndResumeRestartTheClock) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 40, .silentTrack = true});
  Movie* movie = OpenImage(image);
  Step(movie);
  EXPECT_EQ(PauseMovie(movie, 1), 1u);
  Advance(5000);
  EXPECT_EQ(ShouldWait(movie), 1);
  EXPECT_EQ(PauseMovie(movie, 0), 0u);
  // 0 means that no base is set. The next ShouldWait sets it to the present, so the five seconds
  // of the pause never count as lag.
  EXPECT_EQ(movie->timingBase, 0u);
  EXPECT_EQ(ShouldWait(movie), 1);  // the clock starts again now
  EXPECT_EQ(movie->timingBase, Now());
  Advance(100);
  EXPECT_EQ(ShouldWait(movie), 0);
  DecodeFrame(movie);
  EXPECT_EQ(Copy(movie), std::make_pair(0, true));
  EXPECT_EQ(movie->skippedCopies, 0u);
  EXPECT_EQ(movie->lagCredit, 0u);
}

TEST_F(FrameCycle, FastPlaysWithoutWaitingAndSilentDriversWait) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 10, .silentTrack = true});
  // The rate applies to the next movie opened with the override flag, so it has to be set before
  // the open. The second movie is opened without the flag and keeps its own rate.
  SetNextRate(0, 0);
  Movie* fast = OpenImage(image, MOVIE_RATE_OVERRIDE);
  Step(fast);
  EXPECT_EQ(ShouldWait(fast), 0);
  EXPECT_EQ(Copy(fast), std::make_pair(0, true));  // no lateness check at rate 0
  Movie* silent = OpenImage(image);
  Step(silent);
  // Cleared by hand: the movie has a played track but no running sound, and then it waits however
  // much time passes.
  silent->soundRunning = 0;  // as when every driver refused to switch on
  Advance(1000);
  EXPECT_EQ(ShouldWait(silent), 1);
}

TEST_F(FrameCycle, WrapToFrameOneRestartsTheSoundWithEmptyRings) {
  const std::vector<uint8_t> image =
      BuildEngineMovie({.frames = 5, .sound = true, .trackBufferSize = 65536});
  Movie* movie = OpenImage(image);
  ASSERT_EQ(movie->playedTrackCount, 1u);
  const SoundTrack& track = movie->soundTracks[0];
  // Five steps in a movie of five frames lead back to frame 1.
  for (int i = 0; i < 5; ++i) Step(movie);
  EXPECT_EQ(movie->currentFrame, 1u);
  EXPECT_EQ(movie->timingBase, 0u);
  EXPECT_EQ(movie->soundRunning, 1u);
  // As at open: the first frame brings the sound again, with nothing in front of it.
  LockClient(&movie->soundClient);
  EXPECT_EQ(track.ringFilled, 0u);
  EXPECT_EQ(track.ringRead, track.ringStart);
  UnlockClient(&movie->soundClient);
  // Paused before the decode, so that the ring is counted with all that frame 1 delivers. That is
  // the sound of all five frames, 1600 bytes for each 100 ms.
  PauseMovie(movie, 1);
  DecodeFrame(movie);
  LockClient(&movie->soundClient);
  EXPECT_EQ(track.ringFilled, 5u * 1600);  // the whole half second: the lead is longer
  UnlockClient(&movie->soundClient);
}

TEST_F(FrameCycle, UnderrunsCountOnlyOutsideFrameOneAndTheEndPhase) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 40, .sound = true});
  Movie* movie = OpenImage(image);
  ASSERT_EQ(movie->soundTracks[0].endPhaseFrame, 33);
  // The pairs lie on both sides of each limit: frame 1 is exempt and 2 is not; 33, the end phase
  // frame itself, still counts and 34 no longer does.
  for (const auto& [frame, counted] :
       {std::pair{1u, false}, {2u, true}, {33u, true}, {34u, false}}) {
    GotoFrame(movie, frame);
    const uint32_t skips = movie->soundSkips;
    LockClient(&movie->soundClient);
    // The underrun is set by hand under the client's lock, as the sound side shares this field.
    movie->soundTracks[0].underrun = 1;
    UnlockClient(&movie->soundClient);
    // An arbitrary base that shows afterwards whether the check restarted the clock or left it
    // alone.
    movie->timingBase = 1234;
    movie->timingBaseFrames = 0;
    CheckSoundUnderrun(movie);
    EXPECT_EQ(movie->soundSkips - skips, counted ? 1u : 0u) << frame;
    // After a skip the next frame is due at once.
    EXPECT_EQ(movie->timingBase, counted ? ReadMilliseconds() : 1234u) << frame;
    EXPECT_EQ(movie->timingBaseFrames, counted ? movie->framesDecoded : 0u) << frame;
    EXPECT_EQ(movie->soundTracks[0].underrun, 0u);
    EXPECT_EQ(movie->soundRunning, 1u);
  }
}

TEST_F(FrameCycle, ADeviceThatRunsDryIsASoundSkip) {
  const std::vector<uint8_t> image = BuildEngineMovie({.frames = 40, .sound = true});
  Movie* movie = OpenImage(image);
  for (int i = 0; i < 5; ++i) {
    Step(movie);
    while (ShouldWait(movie)) Advance(10);
  }
  const uint32_t skips = movie->soundSkips;
  // Nothing feeds the device during these three seconds, so its buffered sound runs out.
  Advance(3000);
  ShouldWait(movie);  // feeding notices the empty device
  Step(movie);
  // The whole gap counts as one skip, and as a skip restarts the clock, the three seconds leave no
  // credit behind.
  EXPECT_EQ(movie->soundSkips, skips + 1);
  EXPECT_EQ(movie->lagCredit, 0u);
}

TEST_F(FrameCycle, AShortReadHaltsThePictures) {
  std::vector<uint8_t> bytes = BuildEngineMovie({.frames = 20, .padding = 3000});
  // At 60 percent of the bytes, fewer than 12 of the 20 frames are complete.
  bytes.resize(bytes.size() * 6 / 10);
  const TempFile file(bytes);
  SetNextReadBufferSize(8192);
  Movie* movie = Open(file.path(), MOVIE_NO_READ_THREAD | MOVIE_READ_BUFFER_SIZE);
  ASSERT_NE(movie, nullptr) << GetOpenError();
  uint32_t shown = 0;
  // 25 cycles go through the 20 frames and 5 more, from frame 1 to frame 6 of the second round.
  // Frames that decode must be the leading ones in order, and the halt outlasts the wrap;
  // otherwise shown would grow again in the second round.
  for (uint32_t i = 0; i < 25; ++i) {
    if (DecodeFrame(movie) == 0) {
      ++shown;
      EXPECT_EQ(ShownLuma(movie), FrameLuma(i + 1));
    } else {
      EXPECT_EQ(ShouldWait(movie), 0);
    }
    AdvanceFrame(movie);
  }
  EXPECT_EQ(movie->halted, 1u);
  EXPECT_GT(shown, 5u);
  EXPECT_LT(shown, 12u);
  EXPECT_EQ(movie->currentFrame, 6u);  // the cycle went on through the wrap
}

TEST_F(FrameCycle, BrokenFramesKeepPlaybackGoing) {
  TestMovie test;
  test.width = test.height = 32;
  test.rateNumerator = 10;
  test.tracks.push_back({1024, 0, 0});
  const std::vector<uint8_t> good = BuildEngineMovie({.frames = 4});
  // Take the video packets of a sound-less movie and give each frame an empty track packet.
  Movie* source = OpenImage(good);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t start = source->frameIndex.Offset(i);
    const uint32_t end = source->frameIndex.Offset(i + 1);
    // The memory data begins at the first frame, while index offsets count from the start of the
    // image, so the first offset is subtracted. With no tracks, a frame's bytes are its video
    // packet.
    const uint8_t* data = source->memoryData + (start - source->frameIndex.Offset(0));
    test.frames.push_back({{{}}, std::vector<uint8_t>(data, data + (end - start)), i == 0});
  }
  test.frames[1].video.assign(40, 0xA5);  // damaged
  std::vector<uint8_t> image = BuildMovieImage(test);
  // Frame 3's track packet claims more bytes than the frame holds.
  const uint32_t frame3 = LoadLE32(image.data() + FrameIndexOffset(1) + 8) & ~1u;
  // Index entries take 4 bytes, so the third one is 8 bytes in; its lowest bit is not part of the
  // offset. The word overwritten at the frame's start is the length of its track packet, now
  // 65536.
  PutLE32(&image, frame3, 0x10000);
  Movie* movie = OpenImage(image);
  ASSERT_NE(movie, nullptr) << GetOpenError();
  std::vector<int> results;
  for (uint32_t i = 0; i < 4; ++i) {
    results.push_back(DecodeFrame(movie));
    EXPECT_EQ(DecodeFrame(movie), 0);  // decoded once
    if (i != 1) {
      // The third frame's video cannot be reached, so the first frame's luma is on view; the
      // fourth then decodes to its own. The damaged second frame has no defined luma to compare.
      EXPECT_EQ(ShownLuma(movie), FrameLuma(i == 2 ? 1 : i + 1)) << i;
    }
    AdvanceFrame(movie);
  }
  EXPECT_EQ(results, std::vector<int>(4, 0));
  // Eight calls but four frames: the repeated call on a decoded frame returns 0 without counting
  // it again.
  EXPECT_EQ(movie->framesDecoded, 4u);
}

}  // namespace
}  // namespace vexa::testing
