/*
 * Checks how CopyFrameToBuffer treats a frame that is late by the simulated clock: when it skips
 * the copy, when it copies but still reports lateness, and when time plays no part. The fixture
 * prepares one late frame; the tests change fields of the movie record, copy, and read the
 * record's counters afterwards. No test advances the clock itself, so a result that changes
 * between copies comes from the movie record.
 */
#include <gtest/gtest.h>

#include "convert_support.h"
#include "platform/milliseconds.h"
#include "platform/sim/sim_backend.h"

namespace vexa::test {
namespace {

// A movie at 10 frames per second with sound, one decoded frame, and the clock 900 ms past the
// frame's time (the late limit is 200 ms).
class LateCopy : public ::testing::Test {
 protected:
  // Frame 1 at 10 frames per second is due 100 ms after the base and 1000 ms have passed, which
  // gives the 900 ms. The base is read after the first advance, so only the second counts as
  // elapsed.
  void SetUp() override {
    ReadMilliseconds();
    platform::sim::Clock().AdvanceMilliseconds(1000);
    movie_ = &picture_.MovieFor(0);
    movie_->playedTrackCount = 1;
    movie_->rateNumerator = 10;
    movie_->rateDenominator = 1;
    movie_->lateLimit = 200;
    movie_->framesDecoded = 1;
    movie_->timingBase = ReadMilliseconds();
    movie_->timingBaseFrames = 0;
    platform::sim::Clock().AdvanceMilliseconds(1000);
  }

  // Returns the copy's result and whether it wrote.
  std::pair<int, bool> Copy(uint32_t flags) {
    // The copy counts as written when one of the first pixel's three colour bytes differs from the
    // 0xEE fill; the fourth byte is not looked at.
    std::vector<uint8_t> buffer(16 * 16 * 4, 0xEE);
    const int result = CopyFrameToBuffer(movie_, buffer.data(), 64, 16, 0, 0, 3 | flags);
    return {result, buffer[0] != 0xEE || buffer[1] != 0xEE || buffer[2] != 0xEE};
  }

  Picture picture_{16, 16, 1, false};
  Movie* movie_ = nullptr;
};

TEST_F(LateCopy, ThreeSkipsInARowThenACopy) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Copy(0), std::make_pair(1, false)) << i;
    EXPECT_EQ(movie_->keepChangedMap, 1u);
  }
  EXPECT_EQ(movie_->skippedCopies, 3u);
  // The frame is as late as before, but after three skips in a row the copy goes through and
  // returns 0.
  EXPECT_EQ(Copy(0), std::make_pair(0, true));
  EXPECT_EQ(movie_->consecutiveSkips, 0u);
  EXPECT_EQ(movie_->keepChangedMap, 0u);  // the fourth copy is presented and starts a new map
  EXPECT_EQ(movie_->lastCopyFlags & 0xF, 3u);
}

TEST_F(LateCopy, NeverSkipCopiesEveryTimeAndReportsLateness) {
  for (uint32_t* where : {&movie_->flags, static_cast<uint32_t*>(nullptr)}) {
    const uint32_t flags = where != nullptr ? 0 : kCopyNeverSkip;
    // The first pass sets the flag on the movie, the second passes it with the call; clearing
    // flags at the end of a pass keeps the two apart.
    if (where != nullptr) *where |= kCopyNeverSkip;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Copy(flags), std::make_pair(1, true)) << i;
    EXPECT_EQ(Copy(flags), std::make_pair(0, true));
    EXPECT_EQ(movie_->skippedCopies, 0u);
    movie_->flags = 0;
  }
}

TEST_F(LateCopy, OnTimeOrWithinTheLimitCopiesAndClearsTheKeepFlag) {
  movie_->keepChangedMap = 1;
  movie_->consecutiveSkips = 2;
  movie_->lagCredit = 750;  // elapsed 250: late by 150, within the limit
  EXPECT_EQ(Copy(0), std::make_pair(0, true));
  EXPECT_EQ(movie_->consecutiveSkips, 0u);
  EXPECT_EQ(movie_->keepChangedMap, 0u);
  movie_->keepChangedMap = 1;
  movie_->framesDecoded = 20;  // expected 2000 ms: early
  EXPECT_EQ(Copy(0), std::make_pair(0, true));
  EXPECT_EQ(movie_->keepChangedMap, 0u);
}

TEST_F(LateCopy, NoCheckWhenPausedOrSilentOrWithoutRate) {
  for (int variant = 0; variant < 3; ++variant) {
    SetUp();
    if (variant == 0) movie_->paused = 1;
    if (variant == 1) movie_->playedTrackCount = 0;
    if (variant == 2) movie_->rateNumerator = 0;
    // Four copies are one more than the longest run of skips, and a late frame would return 1 on
    // the first.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Copy(0), std::make_pair(0, true)) << variant;
    EXPECT_EQ(movie_->skippedCopies, 0u);
  }
}

TEST_F(LateCopy, AClockResetStartsCountingFromTheCurrentFrame) {
  // A base of 0 makes the copy take a new one, counted from the frame before the current: 7 - 1 =
  // 6.
  movie_->timingBase = 0;
  movie_->framesDecoded = 7;
  EXPECT_EQ(Copy(0), std::make_pair(0, true));
  EXPECT_EQ(movie_->timingBaseFrames, 6u);
  EXPECT_NE(movie_->timingBase, 0u);
}

}  // namespace
}  // namespace vexa::test
