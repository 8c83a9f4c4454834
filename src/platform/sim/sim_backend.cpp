#include "platform/sim/sim_backend.h"

namespace vexa::platform::sim {

SimClock& Clock() {
  static SimClock clock;
  return clock;
}

SimDesktop& Desktop() {
  static SimDesktop desktop;
  return desktop;
}

SimWindows& Windows() {
  static SimWindows windows;
  return windows;
}

Platform& Backend() {
  static Platform platform{"sim", &Clock(), &Desktop(), &Windows()};
  return platform;
}

}  // namespace vexa::platform::sim
