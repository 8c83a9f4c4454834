/*
 * Passes the program's shell requests on: opening goes to SDL_OpenURL, and dropped files go to the
 * Drops() store, which is asked for a drop's paths before its handle is released.
 */
#include <SDL.h>

#include <cstring>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_drops.h"
#include "platform/sdl/sdl_window.h"

namespace vexa::platform::sdl {

namespace {

class SdlShell final : public Shell {
 public:
  // Only web addresses are opened: SDL hands them to the desktop's URL opener.
  bool ShellExecute(const char* operation, const char* file, int) override {
    if (std::strcmp(operation, "open") != 0) return false;
    return SDL_OpenURL(file) == 0;
  }
  void DragAcceptFiles(Window* window, bool accept) override {
    // The cast holds only for windows that were made as SdlWindow.
    AcceptDrops(static_cast<SdlWindow*>(window), accept);
  }
  std::vector<std::string> DragQueryFiles(uintptr_t drop) override { return Drops().Paths(drop); }
  void DragFinish(uintptr_t drop) override { Drops().Release(drop); }
};

}  // namespace

Shell& SdlShellInstance() {
  static SdlShell shell;
  return shell;
}

}  // namespace vexa::platform::sdl
