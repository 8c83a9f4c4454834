/*
 * Opens, locks, clears and closes the target that converted video frames are written into,
 * choosing among DirectDraw primary, overlay and off-screen surfaces and a GDI DIB.
 * OpenDisplayBuffer takes a DirectDraw or display-mode reference, runs TryStyle until one attempt
 * fills a Found, and copies that into a zeroed DisplayBuffer. Each frame then goes lock, write at
 * destination by pitch, unlock; styles without BUFFER_NO_PRESENTATION need a separate present step
 * to reach the screen. CloseDisplayBuffer gives back the buffer's own objects first and the shared
 * references last. Those references, the primary surface and the error text live in process-wide
 * state.
 */
#include "display/display_buffer.h"

#include <cstddef>
#include <cstring>

#include "base/memory.h"
#include "convert/pixel_format.h"
#include "display/black_fill.h"
#include "display/cursor_probe.h"
#include "display/direct_draw_surfaces.h"
#include "display/display_mode.h"
#include "display/display_state.h"
#include "display/presentation.h"

namespace vexa {

using namespace platform;

namespace {

constexpr const char* kNoDirectDraw = "DirectDraw is not available";
constexpr const char* kNoDib = "Unable to create DIBSection.";
constexpr const char* kNoStyle = "No capable blitting style available.";
constexpr const char* kPalette = "256 color mode not supported.";
constexpr const char* kUnknownMode = "Video mode not supported.";

// Indexed by BlitStyle, so the order must follow the enum; entry 0 stands for the automatic style.
constexpr const char* kStyleNames[] = {
    "",
    "DirectDraw primary surface",
    "DIB Section",
    "DirectDraw YV12 overlay",
    "DirectDraw YUY2 overlay",
    "DirectDraw UYVY overlay",
    "DirectDraw YV12 off-screen surface",
    "DirectDraw YUY2 off-screen surface",
    "DirectDraw UYVY off-screen surface",
    "DirectDraw RGB off-screen video surface",
    "DirectDraw RGB off-screen system surface",
};

struct YuvStyle {
  uint32_t fourcc;
  int32_t code;
};
// In the order of both YUV groups of BlitStyle, so subtracting a group's first style gives the
// index: kBlitOffscreenYUY2 is 7, and 7 - 6 = 1 is the YUY2 entry.
constexpr YuvStyle kYuvStyles[] = {
    {kFourCcYV12, kFormatYV12}, {kFourCcYUY2, kFormatYUY2}, {kFourCcUYVY, kFormatUYVY}};

// What an attempt found.
struct Found {
  uint32_t style = 0;
  uint32_t flags = 0;
  uint32_t capabilities = 0;
  // An owned reference to a new overlay or off-screen surface. It stays null for the primary
  // surface, which is shared and marked by isPrimary instead, so the failure path of the open does
  // not release it.
  DirectDrawSurface* surface = nullptr;
  bool isOverlay = false, isOffscreen = false, isPrimary = false, softwareCursor = false;
  DibObjects dib{};
};

struct Attempt {
  Window* window;
  uint32_t width, height;
  uint32_t requirement;
  uint32_t mode;
  bool requested;  // a style asked for by number, not the automatic search
  bool holdsDisplayMode;
};

// All required stretch bits must be present: capabilities 0xC0000000 serve requirement 0x40000000
// but not 0x48000000. A requirement of 0, no stretching, is served by any capabilities.
bool Serves(uint32_t capabilities, uint32_t requirement) {
  return (capabilities & requirement) == requirement;
}

// Needs a measured display of at least 2 bytes per pixel. Without a DirectDraw object or a
// measurement it first takes a GDI mode reference, as that call fills bytesPerPixel; the open
// releases the reference if no style is found.
bool TryDib(Attempt& a, Found* found) {
  DisplayState& s = State();
  if (!a.holdsDisplayMode && (s.directDraw == nullptr || s.bytesPerPixel == 0)) {
    a.holdsDisplayMode = ChangeDisplayModeGdi(a.window, a.mode) != 0;
  }
  const bool palette = s.bytesPerPixel < 2;
  if (!palette && CreateDib(a.window, a.width, a.height, s.bytesPerPixel, &found->dib)) {
    found->style = kBlitDib;
    found->flags = static_cast<uint32_t>(found->dib.formatCode) |
                   (a.requirement != 0 ? BUFFER_PRESENT_STRETCHES : 0);
    found->capabilities = kStretchClassMask;
    return true;
  }
  if (a.requested) SetDisplayBufferError(palette ? kPalette : kNoDib);
  return false;
}

// Accepts only unstretched output, because frames are written straight into the visible surface
// with no blit to scale them. Capabilities stay 0, so SetPresentSize later accepts only the
// frame's own size.
bool TryPrimary(const Attempt& a, Found* found) {
  DisplayState& s = State();
  if (a.requirement != 0) return false;
  DDSurfaceDesc locked;
  // A primary surface that cannot be written into is no destination.
  if (s.primary->Lock(&locked, DDLOCK_WAIT) != DD_OK) return false;
  s.primary->Unlock(locked.surface);
  const int32_t code = SurfaceFormatCode(s.primary);
  if (code == 0) return false;
  if (code < 0) {
    SetDisplayBufferError(kUnknownMode);
    return false;
  }
  found->style = kBlitPrimary;
  found->flags = static_cast<uint32_t>(code) | BUFFER_NO_PRESENTATION;
  found->isPrimary = true;
  found->softwareCursor = ProbeCursorType(s.primary, GetPlatform().cursor->GetCursor()) != 0;
  return true;
}

bool TryOverlay(const Attempt& a, uint32_t style, Found* found) {
  const DisplayState& s = State();
  if (!Serves(s.overlayCaps, a.requirement)) return false;
  const YuvStyle& yuv = kYuvStyles[style - kBlitOverlayYV12];
  DirectDrawSurface* surface = CreateOverlaySurface(yuv.fourcc, a.width, a.height, yuv.code);
  if (surface == nullptr) return false;
  found->style = style;
  found->surface = surface;
  found->isOverlay = true;
  found->flags = static_cast<uint32_t>(SurfaceFormatCode(surface)) | BUFFER_NO_PRESENTATION;
  found->capabilities = s.overlayCaps;
  return true;
}

bool TryOffscreen(const Attempt& a, uint32_t style, Found* found) {
  const DisplayState& s = State();
  if (!Serves(s.blitCaps, a.requirement)) return false;
  DirectDrawSurface* surface = nullptr;
  if (style <= kBlitOffscreenUYVY) {
    const YuvStyle& yuv = kYuvStyles[style - kBlitOffscreenYV12];
    surface = CreateOffscreenSurface(yuv.fourcc, a.width, a.height, yuv.code);
    if (surface == nullptr) return false;
  } else {
    const uint32_t kind =
        style == kBlitOffscreenVideo ? kOffscreenVideoMemory : kOffscreenSystemMemory;
    // The fill uses the primary's format code, as the new surface's own can be read only once it
    // exists. It is read next, and 0 (palette) or -1 (unknown) gives the surface back.
    surface = CreateOffscreenSurface(kind, a.width, a.height, SurfaceFormatCode(s.primary));
    if (surface == nullptr) return false;
    const int32_t code = SurfaceFormatCode(surface);
    if (code <= 0) {
      surface->Release();
      if (code < 0) SetDisplayBufferError(kUnknownMode);
      return false;
    }
  }
  found->style = style;
  found->surface = surface;
  found->isOffscreen = true;
  found->flags = static_cast<uint32_t>(SurfaceFormatCode(surface)) |
                 (a.requirement != 0 ? BUFFER_PRESENT_STRETCHES : 0);
  found->capabilities = s.blitCaps;
  return true;
}

bool TryStyle(Attempt& a, uint32_t style, Found* found) {
  if (style == kBlitDib) return TryDib(a, found);
  if (State().directDraw == nullptr) return false;
  switch (style) {
    case kBlitPrimary:
      return TryPrimary(a, found);
    case kBlitOverlayYV12:
    case kBlitOverlayYUY2:
    case kBlitOverlayUYVY:
      return TryOverlay(a, style, found);
    case kBlitOffscreenYV12:
    case kBlitOffscreenYUY2:
    case kBlitOffscreenUYVY:
    case kBlitOffscreenVideo:
    case kBlitOffscreenSystem:
      return TryOffscreen(a, style, found);
    default:
      return false;
  }
}

bool IsDirectDrawStyle(const DisplayBuffer* buffer) {
  return buffer->style != kBlitDib;
}

}  // namespace

// Takes references before trying styles, so each later failure exit must hand back whichever were
// taken. An automatic search runs upward by style number from the primary surface, or from the DIB
// when there is no DirectDraw object; a style asked for by number gets a single try.
DisplayBuffer* OpenDisplayBuffer(Window* window, uint32_t width, uint32_t height, uint32_t flags) {
  if (width == 0 || height == 0 || window == nullptr) return nullptr;
  // Each open reports only its own failure.
  ClearDisplayBufferError();
  const uint32_t requested = flags & BUFFER_BLIT_STYLE;
  Attempt a{window,
            width,
            height,
            flags & kStretchClassMask,
            flags & BUFFER_MODE_CHANGE,
            requested != kBlitAutomatic,
            false};
  bool holdsDirectDraw = false;
  uint32_t style = requested;
  if (requested == kBlitDib) {
    a.holdsDisplayMode = ChangeDisplayModeGdi(window, a.mode) != 0;
    // The GDI change is refused while DirectDraw is in use, so the buffer then holds a DirectDraw
    // reference instead of a mode reference.
    if (!a.holdsDisplayMode) holdsDirectDraw = LoadDirectDraw(window, a.mode);
  } else {
    holdsDirectDraw = LoadDirectDraw(window, a.mode);
    if (State().directDraw != nullptr) {
      if (requested == kBlitAutomatic) style = kBlitPrimary;
    } else if (a.requested) {
      SetDisplayBufferError(kNoDirectDraw);
      style = 0;
    } else {
      style = kBlitDib;
    }
  }

  Found found;
  bool ok = false;
  while (style != 0) {
    ok = TryStyle(a, style, &found);
    if (ok || a.requested) break;
    ClearDisplayBufferError();
    if (++style > kBlitOffscreenSystem) break;
  }
  DisplayState& s = State();
  if (!ok) {
    // An automatic search reports one general reason, while a requested style keeps its own
    // message if it left one. A measured depth of 8 bits or less is given as the cause.
    if (!a.requested || DisplayBufferErrorEmpty()) {
      SetDisplayBufferError(s.bitsPerPixel != 0 && s.bitsPerPixel <= 8 ? kPalette : kNoStyle);
    }
    if (holdsDirectDraw) ReleaseDirectDraw();
    if (a.holdsDisplayMode) ReleaseDisplayMode();
    return nullptr;
  }

  DirectDrawClipper* clipper = nullptr;
  if (found.style != kBlitDib && s.directDraw != nullptr) s.directDraw->CreateClipper(0, &clipper);
  auto* buffer = static_cast<DisplayBuffer*>(MemAlloc(sizeof(DisplayBuffer)));
  if (buffer == nullptr) {
    if (clipper != nullptr) clipper->Release();
    if (found.surface != nullptr) found.surface->Release();
    if (found.dib.memoryDc != nullptr) {
      DisplayBuffer dib{};
      dib.memoryDc = found.dib.memoryDc;
      dib.dib = found.dib.bitmap;
      dib.dibInfo = found.dib.info;
      dib.replacedBitmap = found.dib.replaced;
      DestroyDib(&dib);
    }
    if (holdsDirectDraw) ReleaseDirectDraw();
    if (a.holdsDisplayMode) ReleaseDisplayMode();
    SetDisplayBufferError(kNoStyle);
    return nullptr;
  }
  std::memset(buffer, 0, sizeof(DisplayBuffer));
  buffer->frameWidth = width;
  buffer->frameHeight = height;
  buffer->flags = found.flags;
  buffer->capabilities = found.capabilities;
  buffer->surface = found.isPrimary ? s.primary : found.surface;
  buffer->clipper = clipper;
  buffer->window = window;
  buffer->style = found.style;
  buffer->isOverlay = found.isOverlay;
  buffer->isOffscreen = found.isOffscreen;
  buffer->isPrimary = found.isPrimary;
  buffer->softwareCursor = found.softwareCursor;
  buffer->holdsDirectDraw = holdsDirectDraw;
  buffer->holdsDisplayMode = a.holdsDisplayMode;
  buffer->screenWidth = s.screenWidth;
  buffer->screenHeight = s.screenHeight;
  buffer->displayBits = s.bitsPerPixel;
  buffer->dib = found.dib.bitmap;
  buffer->dibBits = found.dib.bits;
  buffer->dibPitch = found.dib.pitch;
  buffer->dibInfo = found.dib.info;
  buffer->memoryDc = found.dib.memoryDc;
  buffer->replacedBitmap = found.dib.replaced;

  // SetPresentSize below adds the non-client size to the presentation size, so these measures must
  // come first. A window 656 wide with a client area of 640 gives a nonClientWidth of 16.
  const Rect outer = window->WindowRect();
  const Rect client = window->ClientRect();
  const Point origin = window->ClientOrigin();
  buffer->clientOffsetX = origin.x - outer.left;
  buffer->clientOffsetY = origin.y - outer.top;
  buffer->nonClientWidth = outer.Width() - client.Width();
  buffer->nonClientHeight = outer.Height() - client.Height();
  buffer->frameScreenX = origin.x;
  buffer->frameScreenY = origin.y;
  buffer->flags |= BUFFER_FULL_REDRAW;

  // State 0 leaves a new overlay hidden, since overlayVisible starts false in the zeroed buffer;
  // the unlock after the first written frame passes 2 to show it.
  RefreshOverlay(buffer, 0);
  SetPresentSize(buffer, width, height);
  if (clipper != nullptr) clipper->SetHWnd(0, window);
  return buffer;
}

// Surface, clipper and DIB go before the shared references, because dropping the last DirectDraw
// reference releases the object they came from. The primary surface is not released here, as it
// belongs to the shared state.
void CloseDisplayBuffer(DisplayBuffer* buffer) {
  if (buffer == nullptr) return;
  if (buffer->isOverlay) {
    buffer->surface->UpdateOverlay(nullptr, State().primary, nullptr, DDOVER_HIDE, nullptr);
  }
  if (buffer->isOverlay || buffer->isOffscreen) buffer->surface->Release();
  if (buffer->clipper != nullptr) buffer->clipper->Release();
  DestroyDib(buffer);
  if (buffer->holdsDirectDraw) ReleaseDirectDraw();
  if (buffer->holdsDisplayMode) ReleaseDisplayMode();
  std::memset(buffer, 0, sizeof(DisplayBuffer));
  MemFree(buffer);
}

// On success the caller writes at destination and must then call UnlockDisplayBuffer; on failure
// nothing stays locked and no unlock is due. A DIB is plain memory, so its bits are just
// published.
int LockDisplayBuffer(DisplayBuffer* buffer) {
  if (buffer == nullptr) return 0;
  if (!IsDirectDrawStyle(buffer)) {
    if (buffer->dibBits != nullptr) {
      buffer->destination = buffer->dibBits;
      buffer->pitch = buffer->dibPitch;
    }
    return 1;
  }
  if (buffer->softwareCursor) HideCursorOverFrame(buffer);
  DDSurfaceDesc locked;
  HResult result = buffer->surface->Lock(&locked, DDLOCK_WAIT);
  if (result != DD_OK) {
    // A failed lock may lose this frame, and a restored surface has lost its pixels, so in both
    // cases the next copy must convert the whole frame, not just the changes.
    buffer->flags |= BUFFER_FULL_REDRAW;
    if (result == DDERR_SURFACELOST && buffer->surface->Restore() == DD_OK) {
      result = buffer->surface->Lock(&locked, DDLOCK_WAIT);
    }
  }
  // The screen itself takes a frame only where all of it lies on the screen: a copy cannot be
  // cut, and memory before or after the screen is not the screen.
  if (result == DD_OK && buffer->isPrimary &&
      (buffer->frameScreenX < 0 || buffer->frameScreenY < 0 ||
       static_cast<uint64_t>(buffer->frameScreenX) + buffer->frameWidth > locked.width ||
       static_cast<uint64_t>(buffer->frameScreenY) + buffer->frameHeight > locked.height)) {
    // The lock was already granted, so it is given back before failing. On a surface 1024 wide, a
    // 640-wide frame at x 500 ends at 1140 and comes here.
    buffer->surface->Unlock(locked.surface);
    buffer->flags |= BUFFER_FULL_REDRAW;
    result = DDERR_GENERIC;
  }
  if (result != DD_OK) {
    ShowHiddenCursor(buffer);
    return 0;
  }
  buffer->lockedSurface = locked.surface;
  auto* pixels = static_cast<uint8_t*>(locked.surface);
  if (buffer->isPrimary) {
    // The lock gives the top left of the screen, so the pointer is moved to the frame: at (100,
    // 50) with 4 bytes per pixel and a pitch of 4096 that is 400 + 204800 = 205200 bytes.
    pixels += static_cast<ptrdiff_t>(buffer->frameScreenX) * State().bytesPerPixel +
              static_cast<ptrdiff_t>(buffer->frameScreenY) * locked.pitch;
  }
  buffer->destination = pixels;
  buffer->pitch = locked.pitch;
  return 1;
}

int UnlockDisplayBuffer(DisplayBuffer* buffer) {
  if (buffer == nullptr) return 0;
  if (IsDirectDrawStyle(buffer)) {
    buffer->surface->Unlock(buffer->lockedSurface);
    ShowHiddenCursor(buffer);
    buffer->destination = nullptr;
    buffer->pitch = 0;
    RefreshOverlay(buffer, 2);
  } else {
    buffer->destination = nullptr;
    buffer->pitch = 0;
  }
  buffer->flags &= ~BUFFER_FULL_REDRAW;
  return 1;
}

int ClearDisplayBuffer(DisplayBuffer* buffer, uint32_t) {
  if (!LockDisplayBuffer(buffer)) return 0;
  if (buffer->destination != nullptr) {
    FillBlack(buffer->destination, buffer->pitch, buffer->frameWidth, buffer->frameHeight,
              static_cast<int32_t>(buffer->flags & BUFFER_FORMAT_CODE));
  }
  UnlockDisplayBuffer(buffer);
  return 1;
}

// Returns one static array, so the next call overwrites the text. The copy stops at 63 bytes and
// leaves the final zero byte alone.
const char* GetBlitStyleName(DisplayBuffer* buffer) {
  static char name[64];
  if (buffer == nullptr) return nullptr;
  const char* text = buffer->style <= kBlitOffscreenSystem ? kStyleNames[buffer->style] : "";
  std::strncpy(name, text, sizeof(name) - 1);
  return name;
}

// FOURCC formats are matched first, as they have no colour masks. For RGB the bit count narrows
// the choice and the masks settle the channel order: 16 bits with masks 0xF800, 0x07E0 and 0x001F
// give 10.
int32_t SurfaceFormatCode(DirectDrawSurface* surface) {
  DDPixelFormat f;
  if (surface == nullptr || surface->GetPixelFormat(&f) != DD_OK) return -1;
  if (f.flags & DDPF_FOURCC) {
    if (f.fourcc == kFourCcUYVY) return kFormatUYVY;
    if (f.fourcc == kFourCcYV12) return kFormatYV12;
    if (f.fourcc == kFourCcYUY2) return kFormatYUY2;
    return -1;
  }
  const bool alpha = (f.flags & DDPF_ALPHAPIXELS) && f.alpha_mask != 0;
  switch (f.rgb_bit_count) {
    case 8:
      return 0;
    case 24:
      return f.red_mask == 0xFF0000 ? 1 : 2;
    case 32:
      if (!alpha) return f.red_mask == 0xFF0000 ? 3 : 4;
      return f.red_mask == 0xFF0000 ? 5 : 6;
    case 16:
      if (f.red_mask == 0xF800 && f.green_mask == 0x07E0 && f.blue_mask == 0x001F) return 10;
      if (f.red_mask == 0x7C00 && f.green_mask == 0x03E0 && f.blue_mask == 0x001F) {
        return alpha && f.alpha_mask == 0x8000 ? 8 : 9;
      }
      if (alpha && f.alpha_mask == 0xF000 && f.red_mask == 0x0F00 && f.green_mask == 0x00F0 &&
          f.blue_mask == 0x000F) {
        return 7;
      }
      // Red-high layouts (red 0xFC00) are not what codes 11 and 12 write: unknown.
      return -1;
    default:
      return -1;
  }
}

}  // namespace vexa
