// DirectDraw: the library that may be missing, the object with its cooperative level and
// display mode, surfaces with lock, blit, overlay placement and restore, and clippers.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/window.h"

namespace vexa::platform {

using HResult = int32_t;
// HResult is signed and the error codes have their top bit set, so after the cast every error here
// is negative. Code may test for a value below zero as well as for DD_OK.
inline constexpr HResult DD_OK = 0;
inline constexpr HResult DDERR_GENERIC = static_cast<HResult>(0x80004005);
inline constexpr HResult DDERR_INVALIDPARAMS = static_cast<HResult>(0x80070057);
// DirectDraw's own errors are 0x88760000 plus a number: 0x17C is 380.
inline constexpr HResult DDERR_OUTOFVIDEOMEMORY = static_cast<HResult>(0x8876017C);
inline constexpr HResult DDERR_UNSUPPORTED = static_cast<HResult>(0x80004001);
inline constexpr HResult DDERR_CANTLOCKSURFACE = static_cast<HResult>(0x887600D7);
inline constexpr HResult DDERR_SURFACELOST = static_cast<HResult>(0x887601C2);
inline constexpr HResult DDERR_INVALIDMODE = static_cast<HResult>(0x88760078);

// Cooperative levels.
inline constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
inline constexpr uint32_t DDSCL_NORMAL = 0x8;
// DirectDraw wants this together with DDSCL_FULLSCREEN, so 0x1 | 0x10 = 0x11.
inline constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// Surface description fields and capabilities.
inline constexpr uint32_t DDSD_CAPS = 0x1;
// Each DDSD bit names a description field that holds a value. They are combined, as in caps with
// height and width: 0x1 | 0x2 | 0x4 = 0x7.
inline constexpr uint32_t DDSD_HEIGHT = 0x2;
inline constexpr uint32_t DDSD_WIDTH = 0x4;
inline constexpr uint32_t DDSD_PITCH = 0x8;
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
inline constexpr uint32_t DDSD_LPSURFACE = 0x800;
inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr uint32_t DDSCAPS_OVERLAY = 0x80;
// The primary surface is the visible screen itself, so its size comes from the display mode and
// not from the description.
inline constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
inline constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;

// Pixel format flags.
inline constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
inline constexpr uint32_t DDPF_FOURCC = 0x4;
inline constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
inline constexpr uint32_t DDPF_RGB = 0x40;

// Waits while the surface is busy instead of returning an error at once. DDBLT_WAIT does the same
// for blits.
inline constexpr uint32_t DDLOCK_WAIT = 0x1;
inline constexpr uint32_t DDBLT_COLORFILL = 0x400;
inline constexpr uint32_t DDBLT_WAIT = 0x1000000;
inline constexpr uint32_t DDOVER_HIDE = 0x200;
// Takes the destination colour key from the DDOverlayFx passed with the call.
inline constexpr uint32_t DDOVER_KEYDESTOVERRIDE = 0x800;
inline constexpr uint32_t DDOVER_SHOW = 0x4000;

// Effects capabilities (dwFXCaps).
inline constexpr uint32_t DDFXCAPS_BLTSHRINKX = 0x00000400;
// The names ending in N stand for scaling by whole factors only; those without it allow any
// factor. X and Y are separate bits, so free scaling needs both.
inline constexpr uint32_t DDFXCAPS_BLTSHRINKXN = 0x00000800;
inline constexpr uint32_t DDFXCAPS_BLTSHRINKY = 0x00001000;
inline constexpr uint32_t DDFXCAPS_BLTSHRINKYN = 0x00002000;
inline constexpr uint32_t DDFXCAPS_BLTSTRETCHX = 0x00004000;
inline constexpr uint32_t DDFXCAPS_BLTSTRETCHXN = 0x00008000;
inline constexpr uint32_t DDFXCAPS_BLTSTRETCHY = 0x00010000;
inline constexpr uint32_t DDFXCAPS_BLTSTRETCHYN = 0x00020000;
// The overlay bits repeat the blit scheme but are reported separately: hardware may stretch
// overlays and not blits, or the reverse.
inline constexpr uint32_t DDFXCAPS_OVERLAYSHRINKX = 0x00080000;
inline constexpr uint32_t DDFXCAPS_OVERLAYSHRINKXN = 0x00100000;
inline constexpr uint32_t DDFXCAPS_OVERLAYSHRINKY = 0x00200000;
inline constexpr uint32_t DDFXCAPS_OVERLAYSHRINKYN = 0x00400000;
inline constexpr uint32_t DDFXCAPS_OVERLAYSTRETCHX = 0x00800000;
inline constexpr uint32_t DDFXCAPS_OVERLAYSTRETCHXN = 0x01000000;
inline constexpr uint32_t DDFXCAPS_OVERLAYSTRETCHY = 0x02000000;
inline constexpr uint32_t DDFXCAPS_OVERLAYSTRETCHYN = 0x04000000;

struct DDPixelFormat {
  // Filled in by default, since DirectDraw structures carry their own size.
  uint32_t size = sizeof(DDPixelFormat);
  uint32_t flags = 0;
  // Meaningful with DDPF_FOURCC; the bit count and masks below go with DDPF_RGB.
  uint32_t fourcc = 0;
  uint32_t rgb_bit_count = 0;
  // Each mask marks a channel's bits within a pixel. The 5-6-5 layout has red 0xF800, green 0x07E0
  // and blue 0x001F.
  uint32_t red_mask = 0, green_mask = 0, blue_mask = 0, alpha_mask = 0;
};
// Eight 4-byte fields. Adding one or changing a type stops the build here.
static_assert(sizeof(DDPixelFormat) == 32);

// The fields of a surface description that these calls use.
struct DDSurfaceDesc {
  // DDSD bits telling which of the fields below count.
  uint32_t flags = 0;
  uint32_t height = 0, width = 0;
  // Bytes from one row to the next, which can be more than the pixels of a row take. Row y starts
  // at surface + y * pitch, so never step by width.
  int32_t pitch = 0;
  // The pixels of a locked surface, good only until Unlock.
  void* surface = nullptr;
  uint32_t caps = 0;
  DDPixelFormat pixel_format;
};

struct DDCaps {
  uint32_t fx_caps = 0;
};

// A range with both ends included; a single colour has low equal to high.
struct DDColourKey {
  uint32_t low = 0, high = 0;
};

struct DDBltFx {
  // A raw pixel in the destination's own format, not a fixed RGB value: full red is 0xF800 on a
  // 5-6-5 surface.
  uint32_t fill_colour = 0;
};

struct DDOverlayFx {
  DDColourKey dest_colour_key;
};

class DirectDrawClipper {
 public:
  virtual HResult SetHWnd(uint32_t flags, Window* window) = 0;
  virtual void Release() = 0;

 protected:
  // Protected, so that delete through the interface does not compile: holders give the object up
  // with Release. Surfaces and the DirectDraw object follow the same rule.
  virtual ~DirectDrawClipper() = default;
};

class DirectDrawSurface {
 public:
  // The area is always the whole surface here.
  virtual HResult Lock(DDSurfaceDesc* description, uint32_t flags) = 0;
  // Pairs with each successful Lock. Pixel pointers from that Lock must not be used afterwards.
  virtual HResult Unlock(void* pointer) = 0;
  // Brings back the memory of a surface that reported DDERR_SURFACELOST, but not its picture,
  // which has to be drawn again.
  virtual HResult Restore() = 0;
  // Null source with DDBLT_COLORFILL fills the destination area with the effects' colour.
  virtual HResult Blt(const Rect* destination, DirectDrawSurface* source, const Rect* source_area,
                      uint32_t flags, const DDBltFx* effects) = 0;
  virtual HResult UpdateOverlay(const Rect* source_area, DirectDrawSurface* destination,
                                const Rect* destination_area, uint32_t flags,
                                const DDOverlayFx* effects) = 0;
  virtual HResult SetClipper(DirectDrawClipper* clipper) = 0;
  virtual HResult GetPixelFormat(DDPixelFormat* format) = 0;
  virtual void Release() = 0;

 protected:
  virtual ~DirectDrawSurface() = default;
};

class DirectDraw {
 public:
  // Comes first: DirectDraw refuses to create surfaces before a level is set, and changing the
  // display mode goes with the exclusive level.
  virtual HResult SetCooperativeLevel(Window* window, uint32_t flags) = 0;
  virtual HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits) = 0;
  virtual HResult CreateSurface(const DDSurfaceDesc* description, DirectDrawSurface** surface) = 0;
  // Hardware and software emulation report separately, so a bit found only in the second is not
  // done by the driver.
  virtual HResult GetCaps(DDCaps* driver_caps, DDCaps* emulation_caps) = 0;
  virtual HResult CreateClipper(uint32_t flags, DirectDrawClipper** clipper) = 0;
  virtual void Release() = 0;

 protected:
  virtual ~DirectDraw() = default;
};

using DirectDrawCreateFunction = HResult (*)(void* guid, DirectDraw** object, void* outer);

// The run-time library loader, as far as DirectDraw needs it.
class Libraries {
 public:
  // Public, unlike those of the interfaces above, so an owner may delete an implementation through
  // this type.
  virtual ~Libraries() = default;
  // A handle below 32 is a failure.
  virtual uintptr_t LoadLibrary(const char* name) = 0;
  virtual DirectDrawCreateFunction FindDirectDrawCreate(uintptr_t library, const char* name) = 0;
  // The function found in the library and the objects it made depend on its code, so release them
  // before this.
  virtual void FreeLibrary(uintptr_t library) = 0;
};

}  // namespace vexa::platform
