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

Platform& Backend() {
  static Platform platform{"sim", &Clock(), &Desktop()};
  return platform;
}

}  // namespace vexa::platform::sim
