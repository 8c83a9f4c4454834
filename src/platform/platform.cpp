/*
 * Reads VEXA_PLATFORM on the first GetPlatform call and keeps the backend it names for the rest of
 * the process, so setting the variable later changes nothing.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include "platform/win32/win32_backend.h"
#else
#include "platform/sdl/sdl_backend.h"
#include "platform/sim/sim_backend.h"
#endif

namespace vexa::platform {

namespace {

#ifdef _WIN32
constexpr char kRealName[] = "win32";
Platform& RealBackend() {
  return win32::Backend();
}
#else
constexpr char kRealName[] = "sdl";
Platform& RealBackend() {
  return sdl::Backend();
}
#endif

Platform* Choose() {
  const char* choice = std::getenv("VEXA_PLATFORM");
#ifndef _WIN32
  if (choice != nullptr && std::strcmp(choice, "sim") == 0) return &sim::Backend();
#endif
  // An empty value counts as unset. Any other unknown name, "sim" on Windows included, is reported
  // and the real backend is used.
  if (choice != nullptr && *choice != '\0' && std::strcmp(choice, kRealName) != 0) {
    std::fprintf(stderr, "VEXA_PLATFORM=%s is not known; using %s\n", choice, kRealName);
  }
  return &RealBackend();
}

}  // namespace

Platform& GetPlatform() {
  static Platform* chosen = Choose();
  return *chosen;
}

// The Windows build has no simulated backend.
bool IsSimulated() {
#ifdef _WIN32
  return false;
#else
  // The clock pointer is enough to tell the backends apart.
  return GetPlatform().clock == sim::Backend().clock;
#endif
}

}  // namespace vexa::platform
