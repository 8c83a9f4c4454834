// The platform's timing services: the time sources of the clock, and the local date.
#pragma once

#include <cstdint>

#include "base/time_source.h"

namespace vexa::platform {

struct LocalTime {
  uint16_t year, month, dayOfWeek, day;  // month 1-12, dayOfWeek 0 (Sunday) to 6, day 1-31
  uint16_t hour, minute, second, milliseconds;
};

class Clock : public TimeSource {
 public:
  virtual void GetLocalTime(LocalTime* time) = 0;
};

}  // namespace vexa::platform
