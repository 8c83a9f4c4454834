/*
 * Decides whether to ask about a newer version by comparing dates as text, which works because
 * year, month and day stand in that order with leading zeros. RunUpdateCheck first tests the
 * build's age, then the date of the last check kept in the profile. Only when both are old enough
 * does it ask, and today's date is recorded before the answer is known.
 */
#include "player/update_check.h"

#include <cstdio>
#include <cstring>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "player/maker_site.h"

namespace vexa {

namespace {

constexpr char kLastCheckKey[] = "LastVersionCheckDate";

// Dates as the fixed buffers they are compared in: ten characters and the zero, with room for
// the profile's fifteen.
struct DateBuffer {
  char text[16] = {};
  explicit DateBuffer(const std::string& value) {
    // Longer text is cut to 15 characters, and the zeroed array gives the fixed-length comparison
    // defined bytes after shorter text.
    std::snprintf(text, sizeof(text), "%s", value.c_str());
  }
};

void RecordToday(const std::string& today) {
  platform::WriteProfileString(kProfileSection, kLastCheckKey, today.c_str());
}

}  // namespace

const char kUpdateQuestion[] =
    "It's been a while since you checked for a more recent Vexa version.\n\nWould you like to "
    "check for a newer version of Vexa on the Internet?\n\nIf you choose to check for a new "
    "version, Vexa will close to allow the update to install.";

std::string DateText(int year, int month, int day) {
  char text[40];
  std::snprintf(text, sizeof(text), "%04i-%02i-%02i", year, month, day);
  return text;
}

// January 2002 gives month -1, which becomes November 2001.
std::string TwoMonthsBack(const platform::LocalTime& today) {
  int year = today.year, month = today.month - 2;
  if (month < 1) {
    month += 12;
    --year;
  }
  return DateText(year, month, today.day);
}

// Across a month's start the earlier month counts as 30 days: the 3rd becomes the 26th. The 7th of
// March becomes February 30, which still sorts correctly as text.
std::string WeekBack(const platform::LocalTime& today) {
  if (today.day > 7) return DateText(today.year, today.month, today.day - 7);
  int year = today.year, month = today.month - 1;
  if (month < 1) {
    month = 12;
    --year;
  }
  return DateText(year, month, today.day + 23);
}

UpdateCheckResult RunUpdateCheck(
    const std::function<int(const char*, const char*, uint32_t)>& ask) {
  platform::Platform& system = platform::GetPlatform();
  platform::LocalTime now{};
  system.clock->GetLocalTime(&now);
  const DateBuffer build(kBuildDate), twoMonthsBack(TwoMonthsBack(now));
  // Eleven bytes cover the date and its closing zero. A build exactly two months old is not asked
  // about yet: 2002-05-15 first passes on 2002-07-16.
  if (std::memcmp(build.text, twoMonthsBack.text, 11) >= 0) return UpdateCheckResult::kPlay;

  char last[16];
  // The build date is the default for a profile without a recorded check.
  platform::GetProfileString(kProfileSection, kLastCheckKey, kBuildDate, last, sizeof(last));
  if (std::strcmp(last, DateBuffer(WeekBack(now)).text) >= 0) return UpdateCheckResult::kPlay;

  const std::string today = DateText(now.year, now.month, now.day);
  // Recorded before asking, so that a refusal also silences the question until a week has passed.
  RecordToday(today);
  if (ask(kUpdateCaption, kUpdateQuestion,
          platform::kMessageBoxYesNo | platform::kMessageBoxIconQuestion) != platform::kAnswerYes) {
    return UpdateCheckResult::kPlay;
  }
  system.shell->ShellExecute("open", VersionPageAddress().c_str(), platform::kShowNormal);
  system.clock->Sleep(250);
  RecordToday(today);
  return UpdateCheckResult::kQuit;
}

}  // namespace vexa
