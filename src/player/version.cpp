/*
 * Rearranges the compiler's date text into year, month number and day.
 */
#include "player/version.h"

#include <cstdio>
#include <cstring>

namespace vexa {

std::string BuildDate() {
  // The compiler gives "Mmm dd yyyy".
  static constexpr char kDate[] = __DATE__;
  static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // The month's offset in the table gives its number: "May" is at 12, so 12 / 3 + 1 = 5.
  const char* month = std::strstr(kMonths, std::string(kDate, 3).c_str());
  char text[32];
  std::snprintf(text, sizeof(text), "%.4s-%02d-%02d", kDate + 7,
                month != nullptr ? static_cast<int>(month - kMonths) / 3 + 1 : 1,
                (kDate[4] == ' ' ? 0 : kDate[4] - '0') * 10 + (kDate[5] - '0'));
  return text;
}

}  // namespace vexa
