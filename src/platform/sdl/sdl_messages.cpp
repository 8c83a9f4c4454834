#include <SDL.h>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_drops.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window_class.h"

namespace vexa::platform::sdl {

namespace {

uintptr_t NavigationKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_PAGEUP:
      return kVkPageUp;
    case SDLK_PAGEDOWN:
      return kVkPageDown;
    case SDLK_END:
      return kVkEnd;
    case SDLK_HOME:
      return kVkHome;
    case SDLK_LEFT:
      return kVkLeft;
    case SDLK_UP:
      return kVkUp;
    case SDLK_RIGHT:
      return kVkRight;
    case SDLK_DOWN:
      return kVkDown;
    case SDLK_F1:
      return kVkF1;
    case SDLK_F11:
      return kVkF11;
    default:
      return 0;
  }
}

// A mouse event's place in the client area, as the button messages carry it.
intptr_t Position(const SDL_MouseButtonEvent& button) {
  return static_cast<intptr_t>((button.y & 0xFFFF) << 16 | (button.x & 0xFFFF));
}

// SDL's events as window messages: typed text as characters, the keys that stand for control
// characters and the navigation and function keys as key presses, focus changes, the window's
// close button as the system menu's close, moves, size changes, exposures as areas to repaint,
// left-button releases and double clicks, files dropped on a window, and a request to end (a
// signal) as the quit message.
class SdlMessages final : public MessageSource {
 public:
  bool NextEvent(Message* message) override {
    if (!VideoReady()) return false;
    for (SDL_Event event; SDL_PollEvent(&event) != 0;) {
      if (Convert(event, message)) return true;
    }
    return false;
  }

 private:
  bool Convert(const SDL_Event& event, Message* message) {
    switch (event.type) {
      case SDL_TEXTINPUT: {
        SdlWindow* window = FindWindow(event.text.windowID);
        const auto c = static_cast<unsigned char>(event.text.text[0]);
        if (window == nullptr || c == 0 || c >= 0x80) return false;
        *message = {window, kWmChar, c, 0};
        return true;
      }
      case SDL_KEYDOWN: {
        SdlWindow* window = FindWindow(event.key.windowID);
        uintptr_t key = 0;
        switch (event.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
            key = kVkReturn;
            break;
          case SDLK_ESCAPE:
            key = kVkEscape;
            break;
          case SDLK_BACKSPACE:
            key = kVkBack;
            break;
          case SDLK_TAB:
            key = kVkTab;
            break;
          default:
            key = NavigationKey(event.key.keysym.sym);
            if (key == 0) return false;
            break;
        }
        if (window == nullptr) return false;
        *message = {window, kWmKeyDown, key, 0};
        return true;
      }
      case SDL_MOUSEBUTTONDOWN: {
        SdlWindow* window = FindWindow(event.button.windowID);
        if (window == nullptr || event.button.button != SDL_BUTTON_LEFT ||
            event.button.clicks != 2) {
          return false;
        }
        *message = {window, kWmLButtonDoubleClick, 0, Position(event.button)};
        return true;
      }
      case SDL_MOUSEBUTTONUP: {
        SdlWindow* window = FindWindow(event.button.windowID);
        if (window == nullptr || event.button.button != SDL_BUTTON_LEFT) return false;
        *message = {window, kWmLButtonUp, 0, Position(event.button)};
        return true;
      }
      case SDL_WINDOWEVENT:
        return ConvertWindowEvent(event.window, message);
      case SDL_QUIT:
        // SDL turns SIGINT and SIGTERM into this: the program is asked to end, as at a
        // session's end, and ends through its usual exit.
        *message = {nullptr, kWmQuit, 0, 0};
        return true;
      case SDL_DROPBEGIN:
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
      case SDL_DROPCOMPLETE:
        return ConvertDropEvent(event.drop, message);
      default:
        return false;
    }
  }

  bool ConvertWindowEvent(const SDL_WindowEvent& event, Message* message) {
    SdlWindow* window = FindWindow(event.windowID);
    if (window == nullptr) return false;
    switch (event.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        *message = {window, kWmSetFocus, 0, 0};
        return true;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        *message = {window, kWmKillFocus, 0, 0};
        return true;
      case SDL_WINDOWEVENT_CLOSE:
        *message = {window, kWmSysCommand, kScClose, 0};
        return true;
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const Rect client = window->ClientRect();
        *message = {window, kWmSize, 0,
                    static_cast<intptr_t>((client.bottom & 0xFFFF) << 16 | (client.right & 0xFFFF))};
        return true;
      }
      case SDL_WINDOWEVENT_MOVED: {
        const Rect now = window->WindowRect();
        moved_ = {now.left, now.top, now.Width(), now.Height(), kSwpNoSize};
        *message = {window, kWmWindowPosChanged, 0, reinterpret_cast<intptr_t>(&moved_)};
        return true;
      }
      case SDL_WINDOWEVENT_ENTER:
      case SDL_WINDOWEVENT_LEAVE:
        // A class with an invisible cursor hides the pointer while it is over the window.
        if (HasInvisibleCursor(window)) {
          SDL_ShowCursor(event.event == SDL_WINDOWEVENT_ENTER ? SDL_DISABLE : SDL_ENABLE);
        }
        return false;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
        window->Invalidate(nullptr);  // the queue paints it when nothing else waits
        return false;
      default:
        return false;
    }
  }

  WindowPos moved_{};
};

}  // namespace

MessageSource& SdlMessagesInstance() {
  static SdlMessages messages;
  return messages;
}

}  // namespace vexa::platform::sdl
