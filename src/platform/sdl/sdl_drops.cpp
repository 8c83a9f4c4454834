#include "platform/sdl/sdl_drops.h"

#include <set>
#include <string>
#include <vector>

#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_x11.h"

namespace vexa::platform::sdl {

namespace {

std::set<uint32_t> accepting;  // SDL window ids
std::vector<std::string> pending;
uint32_t pendingWindow = 0;

// The drop's source program has the keyboard focus, so the keys are asked of the X server as
// they are now; SDL's own state only follows keys typed into our windows.
bool ShiftHeld(SdlWindow* window) {
  bool held = false;
  if (X11ShiftState(window->handle(), &held)) return held;
  return (SDL_GetModState() & KMOD_SHIFT) != 0;
}

}  // namespace

void AcceptDrops(SdlWindow* window, bool accept) {
  const uint32_t id = SDL_GetWindowID(window->handle());
  if (accept) {
    accepting.insert(id);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);  // marks every window as a drop target
  } else {
    accepting.erase(id);
  }
}

bool ConvertDropEvent(const SDL_DropEvent& event, Message* message) {
  switch (event.type) {
    case SDL_DROPBEGIN:
      pending.clear();
      pendingWindow = event.windowID;
      return false;
    case SDL_DROPFILE:
      if (event.file != nullptr) {
        if (event.windowID == pendingWindow) pending.push_back(event.file);
        SDL_free(event.file);
      }
      return false;
    case SDL_DROPCOMPLETE: {
      SdlWindow* window = FindWindow(event.windowID);
      std::vector<std::string> paths;
      paths.swap(pending);
      pendingWindow = 0;
      if (window == nullptr || paths.empty() || accepting.count(event.windowID) == 0) return false;
      *message = {window, kWmDropFiles, Drops().Add(std::move(paths)),
                  ShiftHeld(window) ? kMkShift : 0};
      return true;
    }
    default:
      if (event.file != nullptr) SDL_free(event.file);  // SDL_DROPTEXT
      return false;
  }
}

DroppedFiles& Drops() {
  static DroppedFiles drops;
  return drops;
}

}  // namespace vexa::platform::sdl
