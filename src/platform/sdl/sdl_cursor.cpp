/*
 * Keeps the cursor's state in its own fields and passes it on to SDL only while video is ready.
 * The show count and the current handle are therefore kept up even without video.
 */
#include <SDL.h>

#include <set>
#include <string>

#include "platform/cursor.h"
#include "platform/sdl/sdl_video.h"

namespace vexa::platform::sdl {

namespace {

// SDL's cursor is laid over the picture by the system: frames under it are never touched.
class SdlCursor final : public Cursor {
 public:
  int ShowCursor(bool show) override {
    // The pointer shows while the count is 0 or more: two hides take it from 0 to -2, and two
    // shows are needed to bring it back.
    count_ += show ? 1 : -1;
    if (VideoReady()) SDL_ShowCursor(count_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count_;
  }

  Point GetCursorPos() override {
    Point position;
    if (VideoReady()) SDL_GetGlobalMouseState(&position.x, &position.y);
    return position;
  }

  CursorHandle SetCursor(CursorHandle cursor) override {
    const CursorHandle previous = current_;
    current_ = cursor;
    if (!VideoReady()) return previous;
    if (cursor == kBlankCursor) {
      if (blank_ == nullptr) {
        // Zero bits in both data and mask make each pixel transparent in SDL.
        static const uint8_t kNothing[8] = {};
        blank_ = SDL_CreateCursor(kNothing, kNothing, 8, 8, 0, 0);
      }
      SDL_SetCursor(blank_);
    } else {
      // Any handle but kBlankCursor gets the arrow. Both cursors are made on first use and kept
      // for reuse.
      if (arrow_ == nullptr) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
      SDL_SetCursor(arrow_);
    }
    return previous;
  }

  CursorHandle GetCursor() override { return current_; }

  bool RegisterProbeClass(const char* name, uint32_t, CursorHandle) override {
    // A name that is already registered gives false.
    return name != nullptr && classes_.insert(name).second;
  }
  void UnregisterProbeClass(const char* name) override {
    if (name != nullptr) classes_.erase(name);
  }

 private:
  int count_ = 0;
  CursorHandle current_ = kArrowCursor;
  SDL_Cursor* blank_ = nullptr;
  SDL_Cursor* arrow_ = nullptr;
  std::set<std::string> classes_;
};

}  // namespace

Cursor& SdlCursorInstance() {
  static SdlCursor cursor;
  return cursor;
}

}  // namespace vexa::platform::sdl
