/*
 * Checks when the player asks about looking for a newer version, what follows from the answer, and
 * which web addresses the profile may supply. The fixture runs the check with a simulated clock
 * and shell, and a callback takes the place of the message box: it records the question and
 * returns a prepared answer. The date of the last question is kept in the profile, so several
 * checks in one test build on each other.
 */
#include "player/update_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "platform/profile.h"
#include "platform/sim/sim_backend.h"
#include "player/maker_site.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

platform::LocalTime Day(uint16_t year, uint16_t month, uint16_t day) {
  return {year, month, 0, day, 12, 0, 0, 0};
}

// Only the numbers are moved, so days that do not exist can come out. A borrowed month counts as
// 30 days: 5 February less 7 is -2, plus 30 gives 28 January, and 7 March gives 30 February.
TEST(UpdateCheckDates, GoBackWithoutMendingTheDay) {
  const struct {
    platform::LocalTime today;
    const char *twoMonths, *week;
  } cases[] = {
      {Day(2026, 12, 18), "2026-10-18", "2026-12-11"},
      {Day(2026, 2, 5), "2025-12-05", "2026-01-28"},  // February: December of the year before
      {Day(2026, 1, 3), "2025-11-03", "2025-12-26"},
      {Day(2026, 4, 31), "2026-02-31", "2026-04-24"},
      {Day(2026, 3, 8), "2026-01-08", "2026-03-01"},
      {Day(2026, 3, 7), "2026-01-07", "2026-02-30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TwoMonthsBack(c.today), c.twoMonths);
    EXPECT_EQ(WeekBack(c.today), c.week);
  }
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile then lies in this test's own folder, so a date recorded by another test cannot
    // suppress the question.
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    platform::sim::Clock().Reset();
    platform::sim::Shell().Reset();
  }
  // The simulated clock is shared by the whole process, so the date set here must not reach later
  // tests.
  void TearDown() override { platform::sim::Clock().Reset(); }

  UpdateCheckResult Check(int answer) {
    return RunUpdateCheck([&](const char* caption, const char* text, uint32_t style) {
      asked_.push_back(std::string(caption) + "|" + text + "|" + std::to_string(style));
      return answer;
    });
  }
  std::string LastCheck() {
    char value[32];
    // The default "none" tells a missing entry from a recorded date.
    platform::GetProfileString(kProfileSection, "LastVersionCheckDate", "none", value,
                               sizeof(value));
    return value;
  }

  testing::TempFolder folder_;
  std::vector<std::string> asked_;
};

TEST_F(UpdateCheckTest, NoQuestionWhileTheBuildIsRecent) {
  platform::sim::Clock().SetLocalDate(2002, 7, 15);  // two months back is the build date itself
  // Yes is the prepared answer on purpose: had the question been asked, the result would be kQuit.
  EXPECT_EQ(Check(platform::kAnswerYes), UpdateCheckResult::kPlay);
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(LastCheck(), "none");
}

TEST_F(UpdateCheckTest, NoRecordsTheDateAndTheQuestionWaitsAWeek) {
  platform::sim::Clock().SetLocalDate(2026, 12, 18);
  EXPECT_EQ(Check(platform::kAnswerNo), UpdateCheckResult::kPlay);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], std::string("New version check...|") + kUpdateQuestion + "|36");
  EXPECT_EQ(LastCheck(), "2026-12-18");
  EXPECT_TRUE(platform::sim::Shell().Calls().empty());

  platform::sim::Clock().SetLocalDate(2026, 12, 25);  // a week later: weekBack is the 18th
  EXPECT_EQ(Check(platform::kAnswerNo), UpdateCheckResult::kPlay);
  EXPECT_EQ(asked_.size(), 1u);
  // A week back is now the 19th, later than the recorded 18th, so the question comes again. On the
  // 25th the two were equal, which was not enough.
  platform::sim::Clock().SetLocalDate(2026, 12, 26);
  EXPECT_EQ(Check(platform::kAnswerNo), UpdateCheckResult::kPlay);
  EXPECT_EQ(asked_.size(), 2u);
}

// The recorded date is later than a week back, 2026-12-11, just as a recent one would be.
TEST_F(UpdateCheckTest, AProfileDateInTheFutureAsksNothing) {
  platform::WriteProfileString(kProfileSection, "LastVersionCheckDate", "2030-01-01");
  platform::sim::Clock().SetLocalDate(2026, 12, 18);
  EXPECT_EQ(Check(platform::kAnswerYes), UpdateCheckResult::kPlay);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(UpdateCheckTest, YesOpensTheVersionPageAndQuits) {
  platform::WriteProfileString(kProfileSection, "VexaSiteAddress", "https://site.example");
  platform::sim::Clock().SetLocalDate(2026, 3, 5);
  const uint32_t before = platform::sim::Clock().TimeGetTime();
  EXPECT_EQ(Check(platform::kAnswerYes), UpdateCheckResult::kQuit);
  const auto calls = platform::sim::Shell().Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "open");
  EXPECT_EQ(calls[0].file, "https://site.example/scripts/vexaver.asp?ver=1.5g");
  // Time moves only in the simulated clock, so the pause of 250 ms can be checked exactly.
  EXPECT_EQ(platform::sim::Clock().TimeGetTime() - before, 250u);
  // The date is recorded for Yes as well as for No.
  EXPECT_EQ(LastCheck(), "2026-03-05");
}

TEST_F(UpdateCheckTest, OnlyWebAddressesAreTakenFromTheProfile) {
  for (const char* value : {"file:///bin/sh", "/usr/bin/xterm", "http://a b", "http://"}) {
    platform::WriteProfileString(kProfileSection, "VexaSiteAddress", value);
    platform::WriteProfileString(kProfileSection, "VexaHomePage", value);
    EXPECT_EQ(MakerSiteAddress(), "http://www.tarn-video.example") << value;
    EXPECT_EQ(HomePageLink(), "http://www.tarn-video.example/vexa/?from=vexaplay&ver=1.5g");
  }
  // An accepted home page keeps its own path and gets the query added straight after it.
  platform::WriteProfileString(kProfileSection, "VexaHomePage", "https://home.example/v");
  EXPECT_EQ(HomePageLink(), "https://home.example/v?from=vexaplay&ver=1.5g");
}

}  // namespace
}  // namespace vexa
