/*
 * Answers the clock calls from SDL's timers, and the local time from the system's real-time clock,
 * which can jump when the system time is set.
 */
#include <SDL.h>

#include <ctime>

#include "platform/sdl/sdl_backend.h"

namespace vexa::platform::sdl {

namespace {

class SdlClock final : public Clock {
 public:
  bool QueryPerformanceFrequency(uint64_t* frequency) override {
    *frequency = SDL_GetPerformanceFrequency();
    return *frequency != 0;
  }
  bool QueryPerformanceCounter(uint64_t* counter) override {
    *counter = SDL_GetPerformanceCounter();
    return true;
  }
  // Cut to 32 bits, the count wraps to 0 after about 49.7 days; unsigned subtraction of two
  // readings still gives the right interval across one wrap.
  uint32_t TimeGetTime() override { return static_cast<uint32_t>(SDL_GetTicks64()); }
  void Sleep(uint32_t milliseconds) override { SDL_Delay(milliseconds); }
  void GetLocalTime(LocalTime* time) override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    tm local{};
    localtime_r(&now.tv_sec, &local);
    *time = {
        static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
        static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
        static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
        static_cast<uint16_t>(local.tm_sec),         static_cast<uint16_t>(now.tv_nsec / 1000000)};
  }
};

}  // namespace

Clock& SdlClockInstance() {
  static SdlClock clock;
  return clock;
}

}  // namespace vexa::platform::sdl
