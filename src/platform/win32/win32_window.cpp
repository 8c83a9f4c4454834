/*
 * Makes and steers the system's windows and turns what the system sends them into our own
 * messages. NextEvent pumps the system's queue; dispatching runs BridgeProcedure, which finds the
 * Win32Window in the handle's user data and appends to the deque behind Bridged, and
 * TakeBridgedMessage takes from its front. Painting takes another path: the areas gather in the
 * window until TakeInvalidArea fetches them. While a window is full screen, changes to its place,
 * frame or topmost state go into the saved windowed values, which leaving full screen applies.
 */
#include "platform/win32/win32_window.h"

#include <deque>
#include <set>
#include <string>

#include "platform/message_loop.h"
#include "platform/win32/win32_backend.h"
#include "platform/window_class.h"
#include "platform/window_walk.h"

namespace vexa::platform::win32 {

namespace {

constexpr char kDefaultClass[] = "VexaWin";

HINSTANCE Instance() {
  return GetModuleHandleA(nullptr);
}

// WS_VISIBLE is never part of the result, so whoever sets this style on a window must add it.
// resizable counts only with a caption: the other frames get the same bits either way.
DWORD Style(WindowFrame frame, bool resizable) {
  DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  if (frame == WindowFrame::kCaption) style |= WS_CAPTION;
  if (frame == WindowFrame::kCaption && resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  return style;
}

DWORD ExtendedStyle(WindowFrame frame, bool topmost) {
  DWORD style = topmost ? WS_EX_TOPMOST : 0;
  if (frame != WindowFrame::kNone) style |= WS_EX_DLGMODALFRAME;
  return style;
}

Rect ToRect(const RECT& r) {
  return Rect{r.left, r.top, r.right, r.bottom};
}

std::deque<Message>& Bridged() {
  static std::deque<Message> messages;
  return messages;
}

// The message is read only after the window procedure has returned, so a pointer in lParam must
// refer to something that outlives the call.
void Bridge(Win32Window* window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
  Bridged().push_back({window, message, wParam, lParam});
}

// What a system move reports, for the bridged kWmWindowPosChanged to point to.
WindowPos moved{};

// The control characters come from our own translation of their key presses.
bool TranslatedByUs(WPARAM character) {
  return character == kVkBack || character == kVkTab || character == kVkReturn ||
         character == kVkEscape;
}

// In the cases below, return ends the matter here, while break lets the system's default handling
// run as well. A handle without a Win32Window, as during its creation and destruction, gets the
// default handling alone.
LRESULT CALLBACK BridgeProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32Window* window = FromHandle(handle);
  if (window == nullptr) return DefWindowProcA(handle, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      // The system's update area joins ours; the queue paints it when nothing else waits.
      PAINTSTRUCT paint;
      // The begin and end pair marks the update area as painted; without it the system would keep
      // sending WM_PAINT. Nothing is drawn here.
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      const Rect area = ToRect(paint.rcPaint);
      if (!area.Empty()) window->Invalidate(&area);
      return 0;
    }
    case WM_ERASEBKGND:
      // Nonzero says the background is taken care of, so the system does not erase it before we
      // paint.
      return 1;
    case WM_KEYDOWN:
      Bridge(window, kWmKeyDown, wParam, lParam);
      return 0;
    case WM_CHAR:
      if (!TranslatedByUs(wParam)) Bridge(window, kWmChar, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off: 0xF063
      // becomes 0xF060, which is SC_CLOSE. Returning here also keeps the default handling from
      // following up with WM_CLOSE, which would bridge a second message for one close.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        Bridge(window, kWmSysCommand, kScClose, 0);
        return 0;
      }
      break;
    case WM_CLOSE:
      // The default handling would destroy the window at once; here the program decides, and the
      // window goes with its Win32Window.
      Bridge(window, kWmClose);
      return 0;
    case WM_SETFOCUS:
      Bridge(window, kWmSetFocus);
      break;
    case WM_KILLFOCUS:
      Bridge(window, kWmKillFocus);
      break;
    case WM_LBUTTONUP:
      Bridge(window, kWmLButtonUp, wParam, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      Bridge(window, kWmLButtonDoubleClick, wParam, lParam);
      return 0;
    // Sizes are bridged even when our own calls cause them; moving() holds back only the two
    // position messages below.
    case WM_SIZE:
      // A minimised window has no client area to fit anything to.
      if (wParam != SIZE_MINIMIZED) Bridge(window, kWmSize, 0, lParam);
      break;
    case WM_WINDOWPOSCHANGING:
      // A move by the user: the procedure may still change where the window goes.
      if (!window->moving()) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // Our flag constants have the system's values, so the bits pass unchanged. This message is
        // sent rather than bridged because the system reads the answer when this procedure
        // returns. Only x and y are copied back, so a changed size has no effect.
        WindowPos ours{pos->x, pos->y, pos->cx, pos->cy, pos->flags & (kSwpNoSize | kSwpNoMove)};
        SendMessage(window, kWmWindowPosChanging, 0, reinterpret_cast<intptr_t>(&ours));
        pos->x = ours.x;
        pos->y = ours.y;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (!window->moving()) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // The system's structure is valid only during this call, while the bridged message is read
        // later, hence the copy with static lifetime.
        moved = {pos->x, pos->y, pos->cx, pos->cy, pos->flags & (kSwpNoSize | kSwpNoMove)};
        Bridge(window, kWmWindowPosChanged, 0, reinterpret_cast<intptr_t>(&moved));
      }
      // The default handling of this message is what sends WM_SIZE, so returning here would end
      // the size reports.
      break;
    case WM_DROPFILES:
      // wParam is the system's drop handle, passed on unreleased. Shift is sampled now, as the key
      // may be up again by the time the message is read.
      Bridge(window, kWmDropFiles, wParam, (GetKeyState(VK_SHIFT) & 0x8000) ? kMkShift : 0);
      return 0;
    case WM_SETCURSOR:
      // Only over the client area: borders and caption keep the system's cursors. TRUE stops the
      // default handling from putting the class's arrow back.
      if (LOWORD(lParam) == HTCLIENT && HasInvisibleCursor(window)) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(handle, message, wParam, lParam);
}

// Serves windows that have no Win32Window behind them, so it never looks for one and bridges
// nothing.
LRESULT CALLBACK ProbeProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(handle, message, wParam, lParam);
  }
}

// Names known to be registered with the system, ours and the probe's alike. Registering a name
// twice fails, so EnsureClass looks here first.
std::set<std::string>& RegisteredClasses() {
  static std::set<std::string> classes;
  return classes;
}

// The program's icon, as the build's icon.rc names it.
constexpr WORD kProgramIconResource = 101;

// Our window classes are registered with the system as their first window is made.
bool EnsureClass(const char* name, bool programIcon) {
  // The first registration settles the class's icon; programIcon is ignored for later windows of
  // the same name.
  if (RegisteredClasses().contains(name)) return true;
  WNDCLASSA windowClass{};
  // Without it the system sends a second click as a plain button press, never a double click.
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = BridgeProcedure;
  windowClass.hInstance = Instance();
  if (programIcon) {
    windowClass.hIcon = LoadIconA(Instance(), MAKEINTRESOURCEA(kProgramIconResource));
  }
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.lpszClassName = name;
  if (RegisterClassA(&windowClass) == 0) return false;
  RegisteredClasses().insert(name);
  return true;
}

class Win32Windows final : public WindowSystem {
 public:
  std::unique_ptr<Window> CreateWindow(const WindowParams& params) override {
    const char* className = params.className != nullptr ? params.className : kDefaultClass;
    if (!EnsureClass(className, params.programIcon)) return nullptr;
    const auto owner = reinterpret_cast<HWND>(params.owner);
    // Zero means no owner; any other value must be a live window, or the creation is refused.
    if (params.owner != 0 && !IsWindow(owner)) return nullptr;
    // Created as not resizable, which matches the initial resizable_ of Win32Window.
    const DWORD style = Style(params.frame, false) | (params.visible ? WS_VISIBLE : 0);
    HWND handle = CreateWindowExA(ExtendedStyle(params.frame, params.topmost), className,
                                  params.title != nullptr ? params.title : "", style, params.x,
                                  params.y, params.width, params.height, owner, nullptr,
                                  Instance(), nullptr);
    if (handle == nullptr) return nullptr;
    auto made = std::make_unique<Win32Window>(handle, params.frame);
    // Only from here on does BridgeProcedure find the window, so the messages sent during
    // CreateWindowExA are not bridged. The pointer stays good when the unique_ptr is handed over,
    // since the object itself does not move.
    SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made.get()));
    return made;
  }
};

class Win32Messages final : public MessageSource {
 public:
  // The system's queue is emptied through its own translation and dispatch; what the window
  // procedure bridged comes out here. The system's quit is not ours: ours has its own queue.
  bool NextEvent(Message* message) override {
    // One dispatched message may bridge none, one or several of ours, so each round looks at the
    // bridged ones first and fetches from the system only when there are none.
    for (;;) {
      if (TakeBridgedMessage(message)) return true;
      MSG next;
      if (!PeekMessageA(&next, nullptr, 0, 0, PM_REMOVE)) return false;
      if (next.message == WM_QUIT) continue;
      // Posts the WM_CHAR of a key press to the system's queue, where a later round picks it up.
      TranslateMessage(&next);
      DispatchMessageA(&next);
    }
  }
};

// Handles are the system's window handles, which the sound library takes for its cooperative
// level.
class Win32WindowWalk final : public WindowWalk {
 public:
  // Walks the z-order from the top and counts every window of this process, but writes no more
  // than capacity entries. With room for two and three windows found, it fills two and returns 3,
  // so a caller must not read past its own capacity.
  uint32_t TopLevelWindows(TopLevelWindow* windows, uint32_t capacity) override {
    const DWORD process = GetCurrentProcessId();
    const auto module = reinterpret_cast<LONG_PTR>(Instance());
    uint32_t count = 0;
    for (HWND at = GetTopWindow(nullptr); at != nullptr; at = GetWindow(at, GW_HWNDNEXT)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(at, &owner);
      if (owner != process) continue;
      if (count < capacity) {
        windows[count] = {at, GetWindowLongPtrA(at, GWLP_HINSTANCE) == module,
                          (GetWindowLongPtrA(at, GWL_STYLE) & WS_CHILD) != 0};
      }
      ++count;
    }
    return count;
  }
  void* ActiveWindow() override { return GetActiveWindow(); }
};

}  // namespace

// The order matters. Clearing the user data first sends the messages that DestroyWindow causes to
// the default handling instead of this dying object; then the queued messages that point here are
// dropped, and none can follow them.
Win32Window::~Win32Window() {
  SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
  std::erase_if(Bridged(), [this](const Message& m) { return m.window == this; });
  DestroyWindow(window_);
}

Rect Win32Window::WindowRect() {
  RECT r{};
  GetWindowRect(window_, &r);
  return ToRect(r);
}

Rect Win32Window::ClientRect() {
  RECT r{};
  GetClientRect(window_, &r);
  return ToRect(r);
}

Point Win32Window::ClientOrigin() {
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  return Point{origin.x, origin.y};
}

bool Win32Window::IsVisible() {
  // A minimised window still counts as visible to the system, hence the second test.
  return IsWindowVisible(window_) && !IsIconic(window_);
}

bool Win32Window::IsMinimised() {
  return IsIconic(window_);
}

void Win32Window::Show(bool visible) {
  ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
}

void Win32Window::Minimise(bool minimised) {
  ShowWindow(window_, minimised ? SW_MINIMIZE : SW_RESTORE);
}

// Under full screen only the rectangle to return to changes: Move(10, 20, 300, 200) stores 10, 20,
// 310, 220. Otherwise moving_ is set around the call because SetWindowPos sends its position
// messages before it returns.
void Win32Window::Move(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (full_) {
    windowed_ = RECT{x, y, x + width, y + height};
    return;
  }
  moving_ = true;
  SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  moving_ = false;
}

void Win32Window::SetFrame(WindowFrame frame) {
  frame_ = frame;
  if (full_) {
    windowedStyle_ = Style(frame, resizable_);
    // Keeps the saved topmost bit and replaces the frame bits.
    windowedExtended_ = (windowedExtended_ & WS_EX_TOPMOST) | ExtendedStyle(frame, false);
    return;
  }
  // Topmost and visible are states of the window, not of its frame, so both are read back and
  // carried over into the new styles.
  const LONG_PTR extended = GetWindowLongPtrA(window_, GWL_EXSTYLE) & WS_EX_TOPMOST;
  const LONG_PTR shown = GetWindowLongPtrA(window_, GWL_STYLE) & WS_VISIBLE;
  moving_ = true;
  SetWindowLongPtrA(window_, GWL_STYLE, static_cast<LONG_PTR>(Style(frame, resizable_)) | shown);
  SetWindowLongPtrA(window_, GWL_EXSTYLE, extended | ExtendedStyle(frame, false));
  // The system applies changed frame styles only with SWP_FRAMECHANGED. The outer rectangle stays,
  // so the client area takes up the difference.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  moving_ = false;
}

void Win32Window::Apply(LONG_PTR style, LONG_PTR extended, HWND insertAfter, const RECT& rect) {
  // The window keeps its present visibility, so callers pass a style without WS_VISIBLE.
  const LONG_PTR shown = GetWindowLongPtrA(window_, GWL_STYLE) & WS_VISIBLE;
  moving_ = true;
  SetWindowLongPtrA(window_, GWL_STYLE, style | shown);
  SetWindowLongPtrA(window_, GWL_EXSTYLE, extended);
  SetWindowPos(window_, insertAfter, rect.left, rect.top, rect.right - rect.left,
               rect.bottom - rect.top, SWP_FRAMECHANGED | SWP_NOACTIVATE);
  moving_ = false;
}

bool Win32Window::SetFullScreen(bool full) {
  if (full == full_) return true;
  if (full) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // Fails before anything is saved or changed, so the window stays windowed and usable.
    if (!GetMonitorInfoA(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return false;
    }
    // The place and both styles must be saved before Apply overwrites them. WS_VISIBLE is left
    // out, so a window hidden during full screen does not reappear on the way back. rcMonitor
    // covers the whole monitor, taskbar included.
    GetWindowRect(window_, &windowed_);
    windowedStyle_ = GetWindowLongPtrA(window_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE);
    windowedExtended_ = GetWindowLongPtrA(window_, GWL_EXSTYLE);
    Apply(Style(WindowFrame::kNone, false), WS_EX_TOPMOST, HWND_TOPMOST, monitor.rcMonitor);
    full_ = true;
  } else {
    full_ = false;
    // Setting the topmost style bit does not move a window in the z-order; the insert-after handle
    // does, so the two are chosen to agree.
    Apply(windowedStyle_, windowedExtended_,
          (windowedExtended_ & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, windowed_);
  }
  return true;
}

void Win32Window::SetResizable(bool resizable) {
  if (resizable == resizable_) return;
  resizable_ = resizable;
  if (full_) {
    windowedStyle_ = Style(frame_, resizable);
    return;
  }
  // The frame grows or shrinks around the client area, which keeps its place and size: the
  // picture stays where it was put.
  const LONG_PTR style = Style(frame_, resizable);
  if (style == (GetWindowLongPtrA(window_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE))) {
    return;
  }
  RECT rect{};
  GetClientRect(window_, &rect);
  // Treats the rectangle as two points and maps them to the screen; AdjustWindowRectEx then adds
  // the new frame around them. A 640 by 480 client area at 100, 100 gives 100, 100, 740, 580; a
  // frame of 8 pixels at the sides and bottom and 31 on top would make it 92, 69, 748, 588.
  MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  const LONG_PTR extended = GetWindowLongPtrA(window_, GWL_EXSTYLE);
  AdjustWindowRectEx(&rect, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(extended));
  const HWND order = (extended & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST;
  Apply(style, extended, order, rect);
}

void Win32Window::SetTopmost(bool topmost) {
  if (full_) {
    windowedExtended_ = topmost ? (windowedExtended_ | WS_EX_TOPMOST)
                                : (windowedExtended_ & ~static_cast<LONG_PTR>(WS_EX_TOPMOST));
    return;
  }
  moving_ = true;
  SetWindowPos(window_, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  moving_ = false;
}

void Win32Window::SetTitle(const char* title) {
  SetWindowTextA(window_, title);
}

void Win32Window::Invalidate(const Rect* area) {
  const Rect client = ClientRect();
  // A null area means the whole client area, and others are clipped to it. The system is not told:
  // the area waits here for TakeInvalidArea.
  invalid_ = Union(invalid_, area != nullptr ? Intersect(*area, client) : client);
}

bool Win32Window::TakeInvalidArea(Rect* area) {
  // When nothing is invalid, the caller's area is left untouched.
  if (invalid_.Empty()) return false;
  *area = invalid_;
  invalid_ = Rect{};
  return true;
}

Win32Window* FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool RegisterProbeWindowClass(const char* name, uint32_t style, HCURSOR cursor) {
  WNDCLASSA windowClass{};
  windowClass.style = style;
  windowClass.lpfnWndProc = ProbeProcedure;
  windowClass.hInstance = Instance();
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  if (RegisterClassA(&windowClass) == 0) return false;
  RegisteredClasses().insert(name);
  return true;
}

void UnregisterProbeWindowClass(const char* name) {
  // The system refuses while windows of the class still exist; the name then stays in the set, as
  // the class is still registered.
  if (UnregisterClassA(name, Instance())) RegisteredClasses().erase(name);
}

bool TakeBridgedMessage(Message* message) {
  if (Bridged().empty()) return false;
  *message = Bridged().front();
  Bridged().pop_front();
  return true;
}

WindowSystem& WindowsInstance() {
  static Win32Windows windows;
  return windows;
}

MessageSource& MessagesInstance() {
  static Win32Messages messages;
  return messages;
}

WindowWalk& WindowWalkInstance() {
  static Win32WindowWalk walk;
  return walk;
}

}  // namespace vexa::platform::win32
