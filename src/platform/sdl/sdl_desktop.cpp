/*
 * Reports the real desktop's size and shows message boxes through SDL, with text output as the
 * fallback. The size is asked of SDL on each call, so a mode set on the in-memory screen does not
 * change it.
 */
#include <SDL.h>

#include <string>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/sdl_window.h"
#include "platform/text_message_box.h"

namespace vexa::platform::sdl {

namespace {

class SdlDesktop final : public Desktop {
 public:
  int32_t ScreenWidth() override { return Mode().w; }
  int32_t ScreenHeight() override { return Mode().h; }

  int MessageBox(const char* caption, const char* text, uint32_t style, Window* owner) override {
    // Without video no box can be drawn, so the text version asks instead.
    if (!VideoReady()) return PrintMessageBox(caption, text, style);
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    if (style & kMessageBoxYesNo) {
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAnswerYes, "Yes"};
      buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerNo, "No"};
      count = 2;
    } else {
      // The only button answers both Return and Escape.
      buttons[0] = {
          SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
          kAnswerOk, "OK"};
      count = 1;
    }
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    if (style & kMessageBoxIconError) flags = SDL_MESSAGEBOX_ERROR;
    // The cast gives null for a null owner or a window of another type, and the box then has no
    // parent.
    auto* ownerWindow = dynamic_cast<SdlWindow*>(owner);
    // SDL's boxes draw a tab as a glyph; the box shows the text laid out at its tab stops.
    const std::string laidOut = ExpandTabs(text);
    const SDL_MessageBoxData data = {
        flags,   ownerWindow != nullptr ? ownerWindow->handle() : nullptr,
        caption, laidOut.c_str(),
        count,   buttons,
        nullptr};
    int answer = 0;
    // The original text is passed on here, not the expanded one.
    if (SDL_ShowMessageBox(&data, &answer) != 0) return PrintMessageBox(caption, text, style);
    return answer;
  }

 private:
  SDL_DisplayMode Mode() {
    SDL_DisplayMode mode{};
    // Display 0 stands for the whole desktop; on failure the width and height read as 0.
    if (!VideoReady() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return SDL_DisplayMode{};
    return mode;
  }
};

}  // namespace

Desktop& SdlDesktopInstance() {
  static SdlDesktop desktop;
  return desktop;
}

}  // namespace vexa::platform::sdl
