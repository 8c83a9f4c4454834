/*
 * Gives all callers one clock, built on the first call.
 */
#include "platform/milliseconds.h"

#include "base/clock.h"
#include "platform/platform.h"

namespace vexa {

uint32_t ReadMilliseconds() {
  static MillisecondClock clock(*platform::GetPlatform().clock);
  return clock.Read();
}

}  // namespace vexa
