// How a window shows its part of the virtual desktop: the desktop area is uploaded into a
// texture in the desktop's own format and drawn one to one (or scaled by nearest sampling to
// the monitor when a mode change made it full screen). Overlays are YUV textures drawn under
// a copy of the desktop whose key-coloured pixels are transparent.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_formats.h"
#include "platform/sdl/sdl_window.h"

namespace vexa::platform::sdl {

namespace {

SDL_Rect ToSdl(const Rect& r) {
  return SDL_Rect{r.left, r.top, r.Width(), r.Height()};
}

// Where a desktop area lands in the window's output.
struct ViewMapping {
  Rect view;
  SDL_Rect output;
  SDL_Rect Map(const Rect& area) const {
    const auto scale = [](int32_t v, int32_t from, int32_t to) {
      return static_cast<int>(static_cast<int64_t>(v) * to / from);
    };
    const int x0 = output.x + scale(area.left - view.left, view.Width(), output.w);
    const int y0 = output.y + scale(area.top - view.top, view.Height(), output.h);
    const int x1 = output.x + scale(area.right - view.left, view.Width(), output.w);
    const int y1 = output.y + scale(area.bottom - view.top, view.Height(), output.h);
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace

void SdlWindow::ShowDesktopWhole(bool whole) {
  desktop_whole_ = whole;
  ApplyFullScreen();
}

void SdlWindow::ApplyFullScreen() {
  SDL_SetWindowFullscreen(window_,
                          desktop_whole_ || user_full_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  shown_ = Rect{};
}

bool SdlWindow::PrepareTexture(SDL_Texture** texture, uint32_t format, int32_t width,
                               int32_t height) {
  if (*texture != nullptr) {
    uint32_t has_format = 0;
    int has_width = 0, has_height = 0;
    SDL_QueryTexture(*texture, &has_format, nullptr, &has_width, &has_height);
    if (has_format == format && has_width == width && has_height == height) return true;
    SDL_DestroyTexture(*texture);
  }
  *texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (*texture == nullptr) return false;
  SDL_SetTextureScaleMode(*texture, SDL_ScaleModeNearest);
  return true;
}

void SdlWindow::ScanOut(const PixelBuffer& screen, const Rect& area,
                        const std::vector<OverlayView>& overlays, bool full_screen) {
  full_screen = full_screen || user_full_;
  Rect view = screen.Bounds();
  if (!full_screen) {
    const Point origin = ClientOrigin();
    const Rect client = ClientRect();
    view = Rect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  }
  if (view.Empty()) return;
  if (renderer_ == nullptr) return;
  std::vector<OverlayView> seen;
  for (const OverlayView& overlay : overlays) {
    if (!Intersect(overlay.destination, view).Empty()) seen.push_back(overlay);
  }
  const uint32_t format =
      seen.empty() ? SdlFormatOf(screen.layout()) : uint32_t{SDL_PIXELFORMAT_ARGB8888};
  const bool whole = view != shown_ || format != desktop_format_;
  if (!whole && Intersect(area, view).Empty()) return;
  if (!PrepareTexture(&desktop_, format, view.Width(), view.Height())) return;
  // Keyed copies are made afresh; a plain view uploads only what changed.
  const Rect update = whole || !seen.empty() ? view : Intersect(area, view);
  const Rect inside = Intersect(update, screen.Bounds());
  const int32_t bytes = screen.bytes_per_pixel();
  const SDL_Rect target = ToSdl(Rect{update.left - view.left, update.top - view.top,
                                     update.right - view.left, update.bottom - view.top});
  if (seen.empty() && inside == update) {
    SDL_UpdateTexture(desktop_, &target, screen.Row(update.top) + update.left * bytes,
                      screen.pitch());
  } else {
    const int32_t out_bytes = seen.empty() ? bytes : 4;
    const size_t pitch = static_cast<size_t>(update.Width()) * out_bytes;
    keyed_.assign(pitch * update.Height(), 0);
    if (!inside.Empty()) {
      uint8_t* first = keyed_.data() + (inside.top - update.top) * pitch +
                       (inside.left - update.left) * out_bytes;
      const uint8_t* from = screen.Row(inside.top) + inside.left * bytes;
      // Opaque pixels in the desktop's colours; the key colour inside an overlay is see-through.
      SDL_ConvertPixels(
          inside.Width(), inside.Height(), SdlFormatOf(screen.layout()), from, screen.pitch(),
          seen.empty() ? SdlFormatOf(screen.layout()) : uint32_t{SDL_PIXELFORMAT_ARGB8888}, first,
          static_cast<int>(pitch));
      for (const OverlayView& overlay : seen) {
        const Rect keyed = Intersect(overlay.destination, inside);
        for (int32_t y = keyed.top; y < keyed.bottom; ++y) {
          const uint8_t* in = screen.Row(y) + keyed.left * bytes;
          auto* out = reinterpret_cast<uint32_t*>(keyed_.data() + (y - update.top) * pitch) +
                      (keyed.left - update.left);
          for (int32_t x = keyed.left; x < keyed.right; ++x, in += bytes, ++out) {
            uint32_t value = 0;
            std::memcpy(&value, in, bytes);
            if (value == overlay.key) *out = 0;
          }
        }
      }
    }
    SDL_UpdateTexture(desktop_, &target, keyed_.data(), static_cast<int>(pitch));
  }

  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  ViewMapping mapping{view, SDL_Rect{0, 0, view.Width(), view.Height()}};
  if (full_screen) {
    // Scaled to the monitor keeping the desktop's shape.
    const double scale = std::min(static_cast<double>(width) / view.Width(),
                                  static_cast<double>(height) / view.Height());
    const int w = static_cast<int>(view.Width() * scale),
              h = static_cast<int>(view.Height() * scale);
    mapping.output = SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
  }
  // Black where the desktop's copy leaves the output uncovered (bars around a full-screen view)
  // or see-through (overlays); a copy over all of it needs no clearing first.
  const SDL_Rect& o = mapping.output;
  if (!seen.empty() || o.x != 0 || o.y != 0 || o.w != width || o.h != height) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  for (const OverlayView& overlay : seen) {
    const PixelBuffer& pixels = *overlay.pixels;
    // A packed texture has its last row once more below it: SDL's conversion of a packed
    // image gets its last row wrong.
    const bool packed = pixels.layout().fourcc != kFourCcYV12;
    if (!PrepareTexture(&overlay_, SdlFormatOf(pixels.layout()), pixels.width(),
                        pixels.height() + (packed ? 1 : 0))) {
      continue;
    }
    if (packed) {
      const SDL_Rect rows{0, 0, pixels.width(), pixels.height()};
      const SDL_Rect extra{0, pixels.height(), pixels.width(), 1};
      SDL_UpdateTexture(overlay_, &rows, pixels.data(), pixels.pitch());
      SDL_UpdateTexture(overlay_, &extra, pixels.Row(pixels.height() - 1), pixels.pitch());
    } else {
      SDL_UpdateTexture(overlay_, nullptr, pixels.data(), pixels.pitch());
    }
    const SDL_Rect from = ToSdl(overlay.source);
    const SDL_Rect to = mapping.Map(overlay.destination);
    SDL_RenderCopy(renderer_, overlay_, &from, &to);
  }
  SDL_SetTextureBlendMode(desktop_, seen.empty() ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_RenderCopy(renderer_, desktop_, nullptr, &mapping.output);
  SDL_RenderPresent(renderer_);
  shown_ = view;
  desktop_format_ = format;
}

}  // namespace vexa::platform::sdl
