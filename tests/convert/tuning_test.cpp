#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdlib>

#include "convert/cycle_counter.h"
#include "convert/pixel_family.h"
#include "convert_support.h"

namespace vexa::test {
namespace {

constexpr uint32_t kRows = 20;

uint32_t& AlignmentWord() {
  return Family32.tuning[AlignmentWordIndex(false, false, false)];
}
uint32_t& DoublingWord() {
  return Family32.tuning[DoublingWordIndex(false, false, false)];
}

// A whole-frame copy from column 0, where both lead-ins are 0 and no pair is timed.
void CopyAlignedFrame(uint32_t flags = 0) {
  Picture picture(40, kRows, 1, false);
  Convert(picture, 3 | kCopyNoPacked | kCopyWholeFrame | flags);
}

TEST(AlignmentTuning, DecidedWordsCountTowardsTheirNextMeasurement) {
  AlignmentWord() = 1;
  CopyAlignedFrame();
  EXPECT_EQ(AlignmentWord(), 1 + 4 * kRows);
  AlignmentWord() = 0x2001;  // counted past the limit: measure again
  CopyAlignedFrame();
  EXPECT_EQ(AlignmentWord(), 0x80u);
  AlignmentWord() = 0;
  CopyAlignedFrame();
  EXPECT_EQ(AlignmentWord(), 0x80u);
  AlignmentWord() = 0x90;  // undecided: left to the measurement
  CopyAlignedFrame();
  EXPECT_EQ(AlignmentWord(), 0x90u);
}

TEST(AlignmentTuning, UnequalLeadsAreMeasuredInTurn) {
  Picture picture(41, kRows, 1, false);
  Movie& movie = picture.MovieFor(0);
  std::vector<uint8_t> buffer(44 * 4 * kRows);
  AlignmentWord() = 0;
  // Column 1: the destination lead is 3, the source lead 0.
  CopyFrameToBuffer(&movie, buffer.data(), 44 * 4, kRows, 1, 0,
                    3 | kCopyNoPacked | kCopyWholeFrame);
  const uint32_t word = AlignmentWord();
  // Ten pairs, five comparisons: the counter has moved away from 16 by at most five, undecided.
  EXPECT_EQ(word & 1, 0u);
  const uint32_t counter = (word >> 3) & 31;
  EXPECT_GE(counter, 11u);
  EXPECT_LE(counter, 21u);
  EXPECT_NE(counter, 16u);
}

TEST(DoublingTuning, ADecidedMethodCountsAndAnUndecidedOneIsMeasured) {
  DoublingWord() = 3;
  CopyAlignedFrame(1u << kCopyModeShift);
  EXPECT_EQ(DoublingWord(), 3 + 4 * kRows);
  DoublingWord() = 0;
  CopyAlignedFrame(1u << kCopyModeShift);
  // Measuring from 32: ten timed row pairs, five comparisons.
  const uint32_t counter = (DoublingWord() >> 2) & 63;
  EXPECT_EQ(DoublingWord() & 1, 0u);
  EXPECT_GE(counter, 27u);
  EXPECT_LE(counter, 37u);
}

TEST(TuningDeathTest, WithoutAUsableCounterNothingIsMeasured) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        prctl(PR_SET_TSC, PR_TSC_SIGSEGV);
        ProbeCycleCounter();
        prctl(PR_SET_TSC, PR_TSC_ENABLE);  // the system clock reads it too
        DoublingWord() = 0;
        AlignmentWord() = 0x80;
        CopyAlignedFrame(1u << kCopyModeShift);
        Picture picture(41, kRows, 1, false);
        std::vector<uint8_t> buffer(44 * 4 * kRows);
        CopyFrameToBuffer(&picture.MovieFor(0), buffer.data(), 44 * 4, kRows, 1, 0,
                          3 | kCopyNoPacked | kCopyWholeFrame);
        std::_Exit(DoublingWord() == 0 && AlignmentWord() == 0x80 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace vexa::test
