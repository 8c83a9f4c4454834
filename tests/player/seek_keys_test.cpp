#include <map>
#include <string>
#include <vector>

#include "player_fixture.h"

namespace vexa {
namespace {

using platform::kVkHome;
using platform::kVkLeft;
using platform::kVkPageDown;
using platform::kVkPageUp;
using platform::kVkRight;

// Every frame of the test files is a fill of its own colour, so the window's pixel tells which
// frame it shows; a first run learns the colours by watching the frames come one by one.
class SeekKeys : public PlayerTest {
 protected:
  static uint32_t ShownPixel() {
    const platform::Point origin = PlayerWindow()->ClientOrigin();
    return platform::sim::Display().Screen()->Read(origin.x + 4, origin.y + 4);
  }
  // The frame on screen, 0 when the colour is none of the file's.
  uint32_t Shown() {
    const auto found = frames_.find(ShownPixel());
    return found == frames_.end() ? 0 : found->second;
  }
  // The colours of at most 199 frames (the 200th repeats the first).
  void Learn(const testing::EngineMovie& movie) {
    const uint32_t frameMs = 1000 * movie.rateDenominator / movie.rateNumerator;
    for (uint32_t n = 1; n <= movie.frames; ++n) {
      Probe(frameMs / 2 + frameMs * (n - 1), [this, n] { frames_[ShownPixel()] = n; });
    }
    ASSERT_EQ(Play({File(movie)}), 0);
    ASSERT_EQ(frames_.size(), movie.frames);
    SetUp();
  }
  // Records the frame on screen at ms.
  void Look(uint32_t ms, uint32_t* frame) {
    Probe(ms, [this, frame] { *frame = Shown(); });
  }
  void VirtualKey(uint32_t ms, uintptr_t key) { At(ms, platform::kWmKeyDown, key); }

  std::map<uint32_t, uint32_t> frames_;  // colour to frame number
};

// Each key moves from the frame on screen by its time, at 5 frames a second, clamped to the
// video; /U1 and /U2 leave the seeking keys without effect.
TEST_F(SeekKeys, MoveByTheirTimeAndStopAtTheEnds) {
  const testing::EngineMovie movie{.frames = 190, .rateNumerator = 5};
  Learn(movie);
  const struct {
    uintptr_t key;
    uint32_t at;  // ms; the frame shown then is at / 200 + 1
    const char* disable;
    uint32_t expected;
  } cases[] = {
      {kVkRight, 2100, "/U0", 36},      {kVkLeft, 16100, "/U0", 56},
      {kVkPageDown, 2100, "/U0", 161},  {kVkPageUp, 34100, "/U0", 21},
      {kVkHome, 4100, "/U0", 1},        {kVkLeft, 4100, "/U0", 1},
      {kVkPageDown, 10100, "/U0", 190}, {kVkRight, 2100, "/U1", 11},
      {kVkRight, 2100, "/U2", 11},      {kVkLeft, 4100, "/U4", 1},
  };
  for (const auto& c : cases) {
    SetUp();
    uint32_t before = 0, after = 0, next = 0;
    Look(c.at - 20, &before);
    VirtualKey(c.at, c.key);
    Look(c.at + 40, &after);
    Look(c.at + 240, &next);
    Key(c.at + 500, 27);
    EXPECT_EQ(Play({File(movie), c.disable}), 0);
    const std::string name = std::to_string(c.key) + " at " + std::to_string(c.at) + c.disable;
    EXPECT_EQ(before, c.at / 200 + 1) << name;
    EXPECT_EQ(after, c.expected) << name;
    // Playing goes on from there; after the last frame the closing clip shows.
    EXPECT_EQ(next, c.expected < movie.frames ? c.expected + 1 : 0) << name;
  }
}

// While paused, "," steps back a frame at a time and Enter forward again, and a seek shows its
// frame without resuming; "," does nothing while playing or at frame 1.
TEST_F(SeekKeys, CommaStepsBackWhilePaused) {
  const testing::EngineMovie movie{.frames = 60};
  Learn(movie);
  uint32_t paused = 0, back1 = 0, back2 = 0, forward = 0, sought = 0, still = 0;
  Key(550, ' ');  // on frame 6
  Look(600, &paused);
  Key(700, ',');
  Look(900, &back1);
  Key(1000, ',');
  Look(1200, &back2);
  Key(1300, 13);
  Look(1500, &forward);
  VirtualKey(1600, kVkRight);
  Look(1800, &sought);
  Look(2700, &still);
  Key(2800, 27);
  EXPECT_EQ(Play({File(movie)}), 0);
  EXPECT_EQ(paused, 6u);
  EXPECT_EQ(back1, 5u);
  EXPECT_EQ(back2, 4u);
  EXPECT_EQ(forward, 5u);
  EXPECT_EQ(sought, 55u);
  EXPECT_EQ(still, 55u);

  const struct {
    uint32_t pauseAt;  // 0: playing
    uint32_t expected;
  } cases[] = {{0, 11}, {50, 1}};
  for (const auto& c : cases) {
    SetUp();
    uint32_t shown = 0;
    if (c.pauseAt != 0) Key(c.pauseAt, ' ');
    Key(800, ',');
    Look(1050, &shown);
    Key(1100, 27);
    EXPECT_EQ(Play({File(movie)}), 0);
    EXPECT_EQ(shown, c.expected) << c.pauseAt;
  }
}

}  // namespace
}  // namespace vexa
