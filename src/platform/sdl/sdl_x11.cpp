/*
 * Asks the X server itself, over the connection SDL holds for a window, whether a window id exists
 * and whether Shift is down. Both answers start from that connection and are false when SDL runs
 * on something other than X11. The existence check puts its own error handler in place for a
 * moment, and that handler can report only through a flag.
 */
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

::Display* X11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version to learn which layout of info the caller was built with, so it is set
  // before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

}  // namespace

bool X11WindowExists(SDL_Window* window, uintptr_t handle) {
  ::Display* display = X11Display(window);
  if (display == nullptr) return false;
  // Xlib's own handler ends the process on a request for a window that does not exist: the
  // question is asked under ours.
  XSync(display, False);
  x_error = false;
  XErrorHandler previous = XSetErrorHandler(NoteXError);
  XWindowAttributes attributes;
  const bool answered = XGetWindowAttributes(display, handle, &attributes) != 0;
  // Brings in errors still under way while NoteXError is in place to take them.
  XSync(display, False);
  XSetErrorHandler(previous);
  return answered && !x_error;
}

bool X11ShiftState(SDL_Window* window, bool* held) {
  ::Display* display = X11Display(window);
  if (display == nullptr) return false;
  ::Window root, child;
  int rootX, rootY, x, y;
  unsigned int mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
  *held = (mask & ShiftMask) != 0;
  return true;
}

}  // namespace vexa::platform::sdl
