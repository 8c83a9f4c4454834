#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_backend.h"
#include "platform/sim/sim_backend.h"

namespace vexa::platform {

namespace {

Platform* Choose() {
  const char* choice = std::getenv("VEXA_PLATFORM");
  if (choice != nullptr && std::strcmp(choice, "sim") == 0) return &sim::Backend();
  if (choice != nullptr && *choice != '\0' && std::strcmp(choice, "sdl") != 0) {
    std::fprintf(stderr, "VEXA_PLATFORM=%s is not known; using sdl\n", choice);
  }
  return &sdl::Backend();
}

}  // namespace

Platform& GetPlatform() {
  static Platform* chosen = Choose();
  return *chosen;
}

bool IsSimulated() {
  return GetPlatform().clock == sim::Backend().clock;
}

}  // namespace vexa::platform
