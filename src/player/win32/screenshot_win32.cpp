// Screenshots are PNG files written through the PNG library, which the Windows build does not
// have yet: S says so instead.
#include "player/screenshot.h"

namespace vexa {

std::string TakeScreenshot(const Movie&, const std::string&) {
  return "Screenshots are not available in this build";
}

}  // namespace vexa
