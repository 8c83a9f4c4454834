#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <vector>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_program_icon.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_x11.h"

namespace vexa::platform::sdl {

namespace {

std::vector<SdlWindow*>& Windows() {
  static std::vector<SdlWindow*> windows;
  return windows;
}

uint32_t FrameFlags(WindowFrame frame) {
  // SDL knows only decorated and bare windows; a thin border without caption is drawn bare.
  return frame == WindowFrame::kCaption ? 0 : SDL_WINDOW_BORDERLESS;
}

void SetProgramIcon(SDL_Window* window) {
  // The bytes R, G, B, alpha in memory: ABGR as a little-endian word.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(kProgramIconPixels), kProgramIconSide, kProgramIconSide, 32,
      4 * kProgramIconSide, SDL_PIXELFORMAT_ABGR8888);
  if (icon == nullptr) return;  // the window goes without
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

class SdlWindows final : public WindowSystem {
 public:
  std::unique_ptr<Window> CreateWindow(const WindowParams& params) override {
    if (!VideoReady()) return nullptr;
    uint32_t flags =
        FrameFlags(params.frame) | (params.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (params.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* window =
        SDL_CreateWindow(params.title != nullptr ? params.title : "", params.x, params.y,
                         std::max(1, params.width), std::max(1, params.height), flags);
    if (window == nullptr) return nullptr;
    if (params.programIcon) SetProgramIcon(window);
    auto made = std::make_unique<SdlWindow>(window);
    if (params.owner != 0 && !made->TakeOwner(params.owner)) return nullptr;
    Windows().push_back(made.get());
    // The position and size given are the whole window's; the frame is known only now.
    made->Move(params.x, params.y, params.width, params.height);
    return made;
  }
};

}  // namespace

// The renderer is made with the window: made later, once the window is shown, it may make SDL
// recreate the window for its graphics context, and the new one appears at the screen's corner.
SdlWindow::SdlWindow(SDL_Window* window)
    : window_(window), renderer_(SDL_CreateRenderer(window, -1, 0)) {}

// SDL wraps the other program's window, and ours stays in front of it. Set after the renderer is
// made, since a recreated window would lose it.
bool SdlWindow::TakeOwner(uintptr_t handle) {
  if (!X11WindowExists(window_, handle)) return false;
  owner_ = SDL_CreateWindowFrom(reinterpret_cast<void*>(handle));
  return owner_ != nullptr && SDL_SetWindowModalFor(window_, owner_) == 0;
}

SdlWindow::~SdlWindow() {
  std::erase(Windows(), this);
  if (overlay_ != nullptr) SDL_DestroyTexture(overlay_);
  if (desktop_ != nullptr) SDL_DestroyTexture(desktop_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  if (owner_ != nullptr) SDL_DestroyWindow(owner_);  // the wrapper only: the window stays
}

Rect SdlWindow::Borders() {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return Rect{};
  return Rect{left, top, right, bottom};
}

namespace {

// The desktop's bounds: what a full-screen window covers.
Rect ScreenBounds() {
  const PixelBuffer* screen = Display().Screen();
  return screen != nullptr ? screen->Bounds() : Rect{};
}

}  // namespace

Rect SdlWindow::WindowRect() {
  if (user_full_) return ScreenBounds();
  const Rect borders = Borders();
  const Point origin = ClientOrigin();
  const Rect client = ClientRect();
  return Rect{origin.x - borders.left, origin.y - borders.top,
              origin.x + client.right + borders.right, origin.y + client.bottom + borders.bottom};
}

Rect SdlWindow::ClientRect() {
  if (user_full_) return ScreenBounds();
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  return Rect{0, 0, width, height};
}

Point SdlWindow::ClientOrigin() {
  if (user_full_) return Point{};
  Point origin;
  SDL_GetWindowPosition(window_, &origin.x, &origin.y);
  return origin;
}

bool SdlWindow::IsVisible() {
  const uint32_t flags = SDL_GetWindowFlags(window_);
  return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

bool SdlWindow::IsMinimised() {
  return SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED;
}

void SdlWindow::Show(bool visible) {
  if (visible) {
    SDL_ShowWindow(window_);
    Refresh();
  } else {
    SDL_HideWindow(window_);
  }
}

void SdlWindow::Minimise(bool minimised) {
  if (minimised) {
    SDL_MinimizeWindow(window_);
  } else {
    SDL_RestoreWindow(window_);
    Refresh();
  }
}

void SdlWindow::Move(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (user_full_) {
    windowed_ = Rect{x, y, x + width, y + height};
    return;
  }
  const Rect borders = Borders();
  SDL_SetWindowSize(window_, std::max(1, width - borders.left - borders.right),
                    std::max(1, height - borders.top - borders.bottom));
  SDL_SetWindowPosition(window_, x + borders.left, y + borders.top);
  Refresh();
}

void SdlWindow::SetFrame(WindowFrame frame) {
  if (user_full_) {
    windowed_bordered_ = frame == WindowFrame::kCaption;
    return;
  }
  const Rect outer = WindowRect();
  SDL_SetWindowBordered(window_, frame == WindowFrame::kCaption ? SDL_TRUE : SDL_FALSE);
  Move(outer.left, outer.top, outer.Width(), outer.Height());
}

bool SdlWindow::SetFullScreen(bool full) {
  if (full == user_full_) return true;
  if (full) {
    const Rect screen = ScreenBounds();
    if (screen.Empty()) return false;
    windowed_ = WindowRect();
    windowed_bordered_ = !(SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS);
    // Without a window manager the request to take the monitor moves nothing: the window is
    // laid over the screen first.
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, screen.left, screen.top);
    SDL_SetWindowSize(window_, screen.Width(), screen.Height());
    user_full_ = true;
    ApplyFullScreen();
  } else {
    user_full_ = false;
    ApplyFullScreen();
    SDL_SetWindowBordered(window_, windowed_bordered_ ? SDL_TRUE : SDL_FALSE);
    Move(windowed_.left, windowed_.top, windowed_.Width(), windowed_.Height());
  }
  Refresh();
  return true;
}

void SdlWindow::SetResizable(bool resizable) {
  SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

void SdlWindow::SetTopmost(bool topmost) {
  SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE);
}

void SdlWindow::SetTitle(const char* title) {
  SDL_SetWindowTitle(window_, title);
}

void SdlWindow::Invalidate(const Rect* area) {
  const Rect client = ClientRect();
  invalid_ = Union(invalid_, area != nullptr ? Intersect(*area, client) : client);
}

bool SdlWindow::TakeInvalidArea(Rect* area) {
  if (invalid_.Empty()) return false;
  *area = invalid_;
  invalid_ = Rect{};
  return true;
}

const std::vector<SdlWindow*>& LiveWindows() {
  return Windows();
}

void SdlWindow::Refresh() {
  Display().Refresh(this);
}

SdlWindow* FindWindow(uint32_t window_id) {
  SDL_Window* wanted = SDL_GetWindowFromID(window_id);
  for (SdlWindow* window : Windows()) {
    if (window->handle() == wanted) return window;
  }
  return nullptr;
}

WindowSystem& SdlWindowsInstance() {
  static SdlWindows windows;
  return windows;
}

}  // namespace vexa::platform::sdl
