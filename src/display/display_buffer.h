// The destination of a video window's converted frames and the means of showing them: one of
// ten blitting styles, chosen at open for the size and stretch asked for.
#pragma once

#include <cstdint>

#include "display/buffer_flags.h"
#include "platform/cursor.h"
#include "platform/direct_draw.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace vexa {

enum BlitStyle : uint32_t {
  kBlitAutomatic = 0,
  kBlitPrimary = 1,
  kBlitDib = 2,
  kBlitOverlayYV12 = 3,
  kBlitOverlayYUY2 = 4,
  kBlitOverlayUYVY = 5,
  kBlitOffscreenYV12 = 6,
  kBlitOffscreenYUY2 = 7,
  kBlitOffscreenUYVY = 8,
  kBlitOffscreenVideo = 9,
  kBlitOffscreenSystem = 10,
};

// Flags of an open buffer, beside its PixelFormatCode in bits 0..3; the player ORs them into
// its copy flags.
inline constexpr uint32_t BUFFER_FORMAT_CODE = 0x0000000F;
inline constexpr uint32_t BUFFER_NO_PRESENTATION =
    0x04000000;  // frames reach the screen as written
inline constexpr uint32_t BUFFER_PRESENT_STRETCHES = 0x08000000;
inline constexpr uint32_t BUFFER_FULL_REDRAW =
    0x80000000;  // the next copy converts the whole frame

inline constexpr uint32_t kStretchClassMask = 0xFF000000;

struct DisplayBuffer {
  uint32_t frameWidth, frameHeight;
  // The window size the current presentation needs: presentation plus non-client size.
  uint32_t windowWidth, windowHeight;
  uint32_t flags;
  uint8_t* destination;  // valid between lock and unlock
  int32_t pitch;
  int32_t clientOffsetX, clientOffsetY;  // the client area inside the window
  int32_t nonClientWidth, nonClientHeight;
  int32_t screenWidth, screenHeight;
  uint32_t displayBits;
  uint32_t capabilities;  // StretchClass layout
  uint32_t presentWidth, presentHeight;
  platform::DirectDrawSurface* surface;
  platform::DirectDrawClipper* clipper;
  platform::Window* window;
  int32_t frameScreenX, frameScreenY;
  int32_t frameClientX, frameClientY;
  bool isOverlay, overlayVisible, isOffscreen, isPrimary;
  bool holdsDirectDraw, holdsDisplayMode;
  bool softwareCursor;
  int32_t cursorHides;
  void* lockedSurface;
  uint32_t style;
  bool smoothScaling;  // the DIB is stretched with blending rather than by nearest sampling
  // DIB section objects.
  platform::GdiBitmap* dib;
  uint8_t* dibBits;
  int32_t dibPitch;
  platform::BitmapInfo* dibInfo;
  platform::DeviceContext* memoryDc;
  platform::GdiBitmap* replacedBitmap;
};

// Null for a zero size or when no style serves; GetDisplayBufferError then says why.
DisplayBuffer* OpenDisplayBuffer(platform::Window* window, uint32_t width, uint32_t height,
                                 uint32_t flags);
void CloseDisplayBuffer(DisplayBuffer* buffer);
// 1 with destination and pitch set, or 0 (the frame is skipped and redrawn whole later).
int LockDisplayBuffer(DisplayBuffer* buffer);
int UnlockDisplayBuffer(DisplayBuffer* buffer);
// Fills the frame area with black; 0 when the lock fails.
int ClearDisplayBuffer(DisplayBuffer* buffer, uint32_t reserved);
const char* GetBlitStyleName(DisplayBuffer* buffer);
const char* GetDisplayBufferError();
// PixelFormatCode of a surface, 0 for a palette display or -1 for a layout not known.
int32_t SurfaceFormatCode(platform::DirectDrawSurface* surface);

}  // namespace vexa
