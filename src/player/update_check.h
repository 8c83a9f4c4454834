// The reminder, at most once a week once this build is over two months old, to look for a newer
// version.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"

namespace vexa {

inline constexpr char kBuildDate[] = "2002-05-15";
inline constexpr char kUpdateCaption[] = "New version check...";
extern const char kUpdateQuestion[];

// "%04i-%02i-%02i".
std::string DateText(int year, int month, int day);
// The same day two months back (the day is kept, so 2002-02-31 can arise), and a week back.
std::string TwoMonthsBack(const platform::LocalTime& today);
std::string WeekBack(const platform::LocalTime& today);

enum class UpdateCheckResult { kPlay, kQuit };

// Asks through ask (caption, text, style; returns the answer) when it is time. kQuit when the
// user chose to look: the version page has been opened and the player must end with code 1.
UpdateCheckResult RunUpdateCheck(const std::function<int(const char*, const char*, uint32_t)>& ask);

}  // namespace vexa
