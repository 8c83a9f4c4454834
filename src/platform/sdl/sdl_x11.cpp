#include "platform/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace vexa::platform::sdl {

namespace {

bool x_error = false;

int NoteXError(::Display*, XErrorEvent*) {
  x_error = true;
  return 0;
}

}  // namespace

bool X11WindowExists(SDL_Window* window, uintptr_t handle) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* display = info.info.x11.display;
  // Xlib's own handler ends the process on a request for a window that does not exist: the
  // question is asked under ours.
  XSync(display, False);
  x_error = false;
  XErrorHandler previous = XSetErrorHandler(NoteXError);
  XWindowAttributes attributes;
  const bool answered = XGetWindowAttributes(display, handle, &attributes) != 0;
  XSync(display, False);
  XSetErrorHandler(previous);
  return answered && !x_error;
}

}  // namespace vexa::platform::sdl
