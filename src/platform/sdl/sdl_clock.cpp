#include <SDL.h>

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
  uint32_t TimeGetTime() override { return static_cast<uint32_t>(SDL_GetTicks64()); }
  void Sleep(uint32_t milliseconds) override { SDL_Delay(milliseconds); }
};

}  // namespace

Clock& SdlClockInstance() {
  static SdlClock clock;
  return clock;
}

}  // namespace vexa::platform::sdl
