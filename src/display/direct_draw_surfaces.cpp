/*
 * Keeps the shared DirectDraw object and its primary surface, makes black-filled surfaces and
 * places overlays on the screen. LoadDirectDraw and ReleaseDirectDraw count references in the
 * display state: the first load creates the object and primary surface and reads the caps, and the
 * last release drops both objects. The surface makers need the DirectDraw object and return null
 * without it, while QueryDisplayCaps and RefreshOverlay use the primary surface that a successful
 * load leaves behind.
 */
#include "display/direct_draw_surfaces.h"

#include <bit>

#include "display/black_fill.h"
#include "display/display_mode.h"
#include "display/display_state.h"

namespace vexa {

using namespace platform;

namespace {

struct CapsBit {
  uint32_t fx, word;
};

// Each capability fills a two-bit group laid out like the BUFFER_ stretch flags: 0xC0000000 is
// BUFFER_WIDTH_ENLARGE_RATIO with BUFFER_WIDTH_ENLARGE_INTEGER, while the N form gives only the
// integer bit, 0x80000000.
constexpr CapsBit kOverlayBits[] = {
    {DDFXCAPS_OVERLAYSTRETCHX, 0xC0000000}, {DDFXCAPS_OVERLAYSTRETCHXN, 0x80000000},
    {DDFXCAPS_OVERLAYSHRINKX, 0x30000000},  {DDFXCAPS_OVERLAYSHRINKXN, 0x20000000},
    {DDFXCAPS_OVERLAYSTRETCHY, 0x0C000000}, {DDFXCAPS_OVERLAYSTRETCHYN, 0x08000000},
    {DDFXCAPS_OVERLAYSHRINKY, 0x03000000},  {DDFXCAPS_OVERLAYSHRINKYN, 0x02000000},
};
constexpr CapsBit kBlitBits[] = {
    {DDFXCAPS_BLTSTRETCHX, 0xC0000000}, {DDFXCAPS_BLTSTRETCHXN, 0x80000000},
    {DDFXCAPS_BLTSHRINKX, 0x30000000},  {DDFXCAPS_BLTSHRINKXN, 0x20000000},
    {DDFXCAPS_BLTSTRETCHY, 0x0C000000}, {DDFXCAPS_BLTSTRETCHYN, 0x08000000},
    {DDFXCAPS_BLTSHRINKY, 0x03000000},  {DDFXCAPS_BLTSHRINKYN, 0x02000000},
};

template <size_t N>
uint32_t Translate(const CapsBit (&bits)[N], uint32_t fxCaps) {
  uint32_t word = 0;
  for (const CapsBit& bit : bits) {
    if (fxCaps & bit.fx) word |= bit.word;
  }
  return word;
}

// Relies on unsigned two's complement: 0xF800 gives 0x0800, and 0 stays 0. With a blue mask of
// 0x001F the overlay key becomes 0x0800 + 0x0001 = 0x0801.
uint32_t LowestBit(uint32_t mask) {
  return mask & (~mask + 1);
}

void ForgetObject() {
  DisplayState& s = State();
  s.directDraw->Release();
  s.directDraw = nullptr;
}

// Locks a new surface, fills it with black and unlocks it; releases it when the lock fails.
DirectDrawSurface* MadeBlack(DirectDrawSurface* surface, uint32_t width, uint32_t height,
                             int32_t formatCode) {
  DDSurfaceDesc locked;
  // The caller gives up its reference here: on failure the surface is already released and must
  // not be used again.
  if (surface->Lock(&locked, DDLOCK_WAIT) != DD_OK) {
    surface->Release();
    return nullptr;
  }
  FillBlack(static_cast<uint8_t*>(locked.surface), locked.pitch, width, height, formatCode);
  surface->Unlock(locked.surface);
  return surface;
}

DirectDrawSurface* Create(const DDSurfaceDesc& description, int32_t formatCode) {
  DisplayState& s = State();
  DirectDrawSurface* surface = nullptr;
  if (s.directDraw == nullptr || s.directDraw->CreateSurface(&description, &surface) != DD_OK ||
      surface == nullptr) {
    return nullptr;
  }
  return MadeBlack(surface, description.width, description.height, formatCode);
}

}  // namespace

uint32_t OverlayCapsOf(uint32_t fxCaps) {
  return Translate(kOverlayBits, fxCaps);
}
uint32_t BlitCapsOf(uint32_t fxCaps) {
  return Translate(kBlitBits, fxCaps);
}

bool LoadDirectDraw(Window* window, uint32_t change) {
  DisplayState& s = State();
  // Later callers share the existing object; their window and change are ignored.
  if (s.directDrawReferences > 0) {
    ++s.directDrawReferences;
    return true;
  }
  Libraries& libraries = *GetPlatform().libraries;
  if (s.library == LibraryState::kNotLoaded) {
    // A missing library is not asked for again.
    s.library = LibraryState::kFailed;
    s.libraryHandle = libraries.LoadLibrary("DDRAW.DLL");
    // LoadLibrary reports failure with values below 32. The state was set to kFailed beforehand,
    // so a missing library or entry point leaves it there.
    if (s.libraryHandle >= 32) {
      s.directDrawCreate = libraries.FindDirectDrawCreate(s.libraryHandle, "DirectDrawCreate");
      if (s.directDrawCreate != nullptr) {
        s.library = LibraryState::kLoaded;
      } else {
        libraries.FreeLibrary(s.libraryHandle);
      }
    }
  }
  if (s.library != LibraryState::kLoaded) return false;
  // A failure from here on keeps the library loaded, so a later call can try again from this
  // point.
  if (s.directDrawCreate(nullptr, &s.directDraw, nullptr) != DD_OK || s.directDraw == nullptr) {
    s.directDraw = nullptr;
    return false;
  }
  // Exclusive full-screen mode is taken only for a nonzero change with a complete mode request.
  const bool changeMode = change != 0 && ModeRequestComplete();
  if (s.directDraw->SetCooperativeLevel(
          window, changeMode ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL) != DD_OK) {
    ForgetObject();
    return false;
  }
  // Runs before the primary surface is made and the caps are read, so those describe the display
  // as the sequence leaves it.
  if (changeMode) RunDirectDrawDepthSequence(s.directDraw, window);
  ClearModeRequest();
  DDSurfaceDesc primary;
  primary.flags = DDSD_CAPS;
  primary.caps = DDSCAPS_PRIMARYSURFACE;
  if (s.directDraw->CreateSurface(&primary, &s.primary) != DD_OK || s.primary == nullptr) {
    s.primary = nullptr;
    ForgetObject();
    return false;
  }
  QueryDisplayCaps();
  // Set last, so that a failed load leaves the count at 0 and the next call starts over.
  s.directDrawReferences = 1;
  return true;
}

void ReleaseDirectDraw() {
  DisplayState& s = State();
  if (s.directDrawReferences <= 0 || --s.directDrawReferences > 0) return;
  if (s.primary != nullptr) s.primary->Release();
  s.primary = nullptr;
  ForgetObject();
}

void QueryDisplayCaps() {
  DisplayState& s = State();
  DDCaps caps;
  s.directDraw->GetCaps(&caps, nullptr);
  s.overlayCaps = OverlayCapsOf(caps.fx_caps);
  s.blitCaps = BlitCapsOf(caps.fx_caps);
  DDPixelFormat format;
  s.primary->GetPixelFormat(&format);
  s.bytesPerPixel = format.rgb_bit_count / 8;
  Gdi& gdi = *GetPlatform().gdi;
  s.screenWidth = gdi.GetSystemMetrics(SM_CXSCREEN);
  s.screenHeight = gdi.GetSystemMetrics(SM_CYSCREEN);
  s.bitsPerPixel = MeasureDisplayBits(nullptr);
  // The darkest magenta the display shows, which no video frame is likely to hold.
  s.overlayKeyColour =
      s.bitsPerPixel == 8 ? 253 : LowestBit(format.red_mask) + LowestBit(format.blue_mask);
}

DirectDrawSurface* CreateOverlaySurface(uint32_t fourcc, uint32_t width, uint32_t height,
                                        int32_t formatCode) {
  DDSurfaceDesc description;
  description.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  description.caps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
  description.width = width;
  description.height = height;
  description.pixel_format.flags = DDPF_FOURCC;
  description.pixel_format.fourcc = fourcc;
  return Create(description, formatCode);
}

DirectDrawSurface* CreateOffscreenSurface(uint32_t kind, uint32_t width, uint32_t height,
                                          int32_t formatCode) {
  DDSurfaceDesc description;
  description.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  description.width = width;
  description.height = height;
  // kind is one of the two memory constants or otherwise a FOURCC code, which is then asked for in
  // video memory.
  if (kind == kOffscreenVideoMemory) {
    description.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  } else if (kind == kOffscreenSystemMemory) {
    description.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  } else {
    description.flags |= DDSD_PIXELFORMAT;
    description.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    description.pixel_format.flags = DDPF_FOURCC;
    description.pixel_format.fourcc = kind;
  }
  return Create(description, formatCode);
}

void RefreshOverlay(DisplayBuffer* buffer, int state) {
  if (buffer == nullptr || !buffer->isOverlay) return;
  DisplayState& s = State();
  if (buffer->window->IsVisible()) {
    const int32_t fw = static_cast<int32_t>(buffer->frameWidth);
    const int32_t fh = static_cast<int32_t>(buffer->frameHeight);
    const int32_t pw = static_cast<int32_t>(buffer->presentWidth);
    const int32_t ph = static_cast<int32_t>(buffer->presentHeight);
    Rect source{0, 0, fw, fh};
    Rect destination{buffer->frameScreenX, buffer->frameScreenY, buffer->frameScreenX + pw,
                     buffer->frameScreenY + ph};
    // What lies off the screen is cut from both rectangles, the source in frame pixels.
    const auto toFrame = [](int32_t screenPixels, int32_t frame, int32_t present) {
      // The product is formed in 64 bits to avoid overflow: 100 screen pixels of a 320-wide frame
      // shown 640 wide give 50 frame pixels. A zero present size yields 0 instead of dividing.
      return present > 0
                 ? static_cast<int32_t>(static_cast<int64_t>(screenPixels) * frame / present)
                 : 0;
    };
    if (destination.left < 1) {
      source.left = toFrame(-destination.left, fw, pw);
      destination.left = 0;
    }
    if (destination.top < 1) {
      source.top = toFrame(-destination.top, fh, ph);
      destination.top = 0;
    }
    if (destination.right > buffer->screenWidth) {
      source.right -= toFrame(destination.right - buffer->screenWidth, fw, pw);
      destination.right = buffer->screenWidth;
    }
    if (destination.bottom > buffer->screenHeight) {
      source.bottom -= toFrame(destination.bottom - buffer->screenHeight, fh, ph);
      destination.bottom = buffer->screenHeight;
    }
    // A picture wholly off the screen has crossed edges by now: left at -700 and 640 wide, its
    // right edge is -60 while left was set to 0.
    if (source.right >= source.left && source.bottom >= source.top &&
        destination.right >= destination.left && destination.bottom >= destination.top) {
      // States other than 1 and 2 keep the last visibility, so the overlay can be moved without
      // changing it.
      if (state == 1) buffer->overlayVisible = false;
      if (state == 2) buffer->overlayVisible = true;
      DDOverlayFx effects;
      // Low and high key are equal, so the overlay shows only where the primary surface holds
      // exactly this colour.
      effects.dest_colour_key = DDColourKey{s.overlayKeyColour, s.overlayKeyColour};
      const uint32_t flags = buffer->overlayVisible ? DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE
                                                    : DDOVER_HIDE | DDOVER_KEYDESTOVERRIDE;
      buffer->surface->UpdateOverlay(&source, s.primary, &destination, flags, &effects);
      return;
    }
  }
  // With the window hidden or nothing left on the screen, overlayVisible stays as it was, so a
  // later refresh can show the overlay again.
  buffer->surface->UpdateOverlay(nullptr, s.primary, nullptr, DDOVER_HIDE, nullptr);
}

}  // namespace vexa
