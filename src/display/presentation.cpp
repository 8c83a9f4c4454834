/*
 * Builds and frees the DIB behind a display buffer, decides which presentation sizes it accepts,
 * converts frames into it and brings them to the screen. CopyFrameToDisplayBuffer fills the buffer
 * first; PresentDisplayBuffer then shows it, scaled from the frame size to the size SetPresentSize
 * stored. A DIB is stretched into the window in client coordinates, while surfaces go through the
 * process's shared primary surface in screen coordinates. For an overlay, presenting only paints
 * the key colour, and a primary buffer needs no presenting at all.
 */
#include "display/presentation.h"

#include <cstring>

#include "base/memory.h"
#include "display/display_state.h"
#include "engine/copy_frame.h"

namespace vexa {

using namespace platform;

namespace {

// Whether the display's 16-bit layout is 5:6:5, asked of a 1x1 bitmap like the window's.
bool Display565(Gdi& gdi, DeviceContext* windowDc) {
  GdiBitmap* probe = gdi.CreateCompatibleBitmap(windowDc, 1, 1);
  if (probe == nullptr) return false;
  BitmapInfo info;
  std::memset(&info, 0, sizeof(info));
  gdi.GetDIBits(windowDc, probe, 0, 1, nullptr, &info, DIB_RGB_COLORS);
  gdi.GetDIBits(windowDc, probe, 0, 1, nullptr, &info, DIB_RGB_COLORS);
  gdi.DeleteBitmap(probe);
  // 0xF800 is a red mask of five bits above six green and five blue. Any other answer, or no probe
  // bitmap, makes CreateDib use the 5:5:5 masks.
  return info.header.compression == BI_BITFIELDS && info.colours[0] == 0xF800;
}

// Multiplies in 64 bits so that large sizes cannot overflow before the division, and rounds down:
// 100 scaled from 640 to 1000 gives 156. from must not be zero.
uint32_t Scale(uint32_t value, uint32_t to, uint32_t from) {
  return static_cast<uint32_t>(static_cast<uint64_t>(value) * to / from);
}

}  // namespace

// Each failure releases what was taken so far and leaves dib untouched. On success the caller owns
// the objects in it, and DestroyDib can free them only once they are in the buffer's fields.
bool CreateDib(Window* window, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
               DibObjects* dib) {
  Gdi& gdi = *GetPlatform().gdi;
  DeviceContext* windowDc = gdi.GetDC(window);
  if (windowDc == nullptr) return false;
  DeviceContext* memoryDc = gdi.CreateCompatibleDC(windowDc);
  if (memoryDc == nullptr) {
    gdi.ReleaseDC(window, windowDc);
    return false;
  }
  auto* info = static_cast<BitmapInfo*>(MemAlloc(sizeof(BitmapInfo)));
  if (info == nullptr) {
    gdi.ReleaseDC(window, windowDc);
    gdi.DeleteDC(memoryDc);
    return false;
  }
  std::memset(info, 0, sizeof(BitmapInfo));
  BitmapInfoHeader& h = info->header;
  h.size = sizeof(BitmapInfoHeader);
  // Rows of a multiple of 32 bytes.
  h.width = static_cast<int32_t>((bytesPerPixel * width + 31) / 32 * 32 / bytesPerPixel);
  // A negative height makes the DIB top-down: the first row in memory is the top one, so the pitch
  // is positive.
  h.height = -static_cast<int32_t>(height);
  h.planes = 1;
  h.bit_count = static_cast<uint16_t>(8 * bytesPerPixel);
  // GDI accepts BI_BITFIELDS for 16 and 32 bits only, so 24-bit rows go without masks.
  h.compression = bytesPerPixel == 3 ? BI_RGB : BI_BITFIELDS;
  int32_t code = bytesPerPixel == 4 ? 3 : 1;
  info->colours[0] = 0xFF0000;
  info->colours[1] = 0xFF00;
  info->colours[2] = 0xFF;
  if (bytesPerPixel == 2) {
    const bool is565 = Display565(gdi, windowDc);
    info->colours[0] = is565 ? 0xF800 : 0x7C00;
    info->colours[1] = is565 ? 0x07E0 : 0x03E0;
    info->colours[2] = 0x001F;
    // The code must agree with the masks set above, since the converter writes pixels by the code
    // and GDI reads them by the masks.
    code = is565 ? 10 : 9;
  }
  gdi.ReleaseDC(window, windowDc);
  void* bits = nullptr;
  GdiBitmap* bitmap = gdi.CreateDIBSection(memoryDc, info, DIB_RGB_COLORS, &bits);
  if (bitmap == nullptr) {
    gdi.DeleteDC(memoryDc);
    MemFree(info);
    return false;
  }
  dib->memoryDc = memoryDc;
  dib->info = info;
  dib->bitmap = bitmap;
  dib->replaced = gdi.SelectBitmap(memoryDc, bitmap);
  dib->bits = static_cast<uint8_t*>(bits);
  // GDI pads DIB rows to four bytes. A width of 100 at 3 bytes becomes 106 pixels above, 318
  // bytes, and the pitch is 320.
  dib->pitch = (h.width * static_cast<int32_t>(bytesPerPixel) + 3) / 4 * 4;
  dib->formatCode = code;
  return true;
}

void DestroyDib(DisplayBuffer* buffer) {
  if (buffer->memoryDc == nullptr) return;
  Gdi& gdi = *GetPlatform().gdi;
  // A bitmap cannot be deleted while selected into a device context, so the replaced one goes back
  // first. The pixel memory goes with the bitmap, and a null memoryDc turns a second call into a
  // no-op.
  gdi.SelectBitmap(buffer->memoryDc, buffer->replacedBitmap);
  gdi.DeleteBitmap(buffer->dib);
  gdi.DeleteDC(buffer->memoryDc);
  MemFree(buffer->dibInfo);
  buffer->memoryDc = nullptr;
  buffer->dib = nullptr;
  buffer->dibInfo = nullptr;
  buffer->dibBits = nullptr;
}

// Gives the one capability bit an axis needs, or 0 for an unscaled one. For a frame of 320, 640
// needs 0x80000000, 160 needs 0x20000000, 480 needs 0x40000000 and 200 needs 0x10000000. A shift
// of 4 moves these to the height bits. frame must not be zero.
uint32_t StretchRequirement(uint32_t present, uint32_t frame, int shift) {
  uint32_t bits = 0;
  if (present == frame) {
    bits = 0;
  } else if (present % frame == 0) {
    bits = 0x80000000;
  } else if (present != 0 && frame % present == 0) {
    bits = 0x20000000;
  } else {
    bits = present > frame ? 0x40000000 : 0x10000000;
  }
  return bits >> shift;
}

int SetPresentSize(DisplayBuffer* buffer, uint32_t width, uint32_t height) {
  if (buffer == nullptr) return 0;
  if (width == 0) width = static_cast<uint32_t>(buffer->screenWidth);
  if (height == 0) height = static_cast<uint32_t>(buffer->screenHeight);
  int result = 1;
  const uint32_t across = StretchRequirement(width, buffer->frameWidth, 0);
  const uint32_t down = StretchRequirement(height, buffer->frameHeight, 4);
  // The axes are judged separately: a result of 0 can still mean that one of them changed. A
  // refused axis keeps its former size, and the window size below follows whatever is now stored.
  if ((buffer->capabilities & across) == across && width != 0) {
    buffer->presentWidth = width;
  } else {
    result = 0;
  }
  if ((buffer->capabilities & down) == down && height != 0) {
    buffer->presentHeight = height;
  } else {
    result = 0;
  }
  buffer->windowWidth = buffer->presentWidth + static_cast<uint32_t>(buffer->nonClientWidth);
  buffer->windowHeight = buffer->presentHeight + static_cast<uint32_t>(buffer->nonClientHeight);
  return result;
}

// The destination pointer is valid only while locked, so the conversion has to stay between the
// two calls. The result tells only whether the lock succeeded.
bool CopyFrameToDisplayBuffer(Movie* movie, DisplayBuffer* buffer, uint32_t extra) {
  if (!LockDisplayBuffer(buffer)) return false;
  CopyFrameToBuffer(movie, buffer->destination, buffer->pitch, buffer->frameHeight, 0, 0,
                    buffer->flags | extra);
  UnlockDisplayBuffer(buffer);
  return true;
}

void PresentDisplayBuffer(DisplayBuffer* buffer, const ChangedRect* rects, int count) {
  if (buffer == nullptr || count <= 0 || buffer->isPrimary) return;
  const ChangedRect whole{0, 0, static_cast<int32_t>(buffer->frameWidth),
                          static_cast<int32_t>(buffer->frameHeight)};
  if (rects == nullptr) {
    rects = &whole;
    count = 1;
  }
  const uint32_t fw = buffer->frameWidth, fh = buffer->frameHeight;
  const uint32_t pw = buffer->presentWidth, ph = buffer->presentHeight;
  const auto scaled = [&](const ChangedRect& r, int32_t x0, int32_t y0) {
    // The whole frame is recognised by its address, not its values, so the rectangle must be
    // passed by reference, never copied.
    if (&r == &whole) {
      return Rect{x0, y0, x0 + static_cast<int32_t>(pw), y0 + static_cast<int32_t>(ph)};
    }
    const int32_t x = x0 + static_cast<int32_t>(Scale(static_cast<uint32_t>(r.x), pw, fw));
    const int32_t y = y0 + static_cast<int32_t>(Scale(static_cast<uint32_t>(r.y), ph, fh));
    return Rect{x, y, x + static_cast<int32_t>(Scale(static_cast<uint32_t>(r.width), pw, fw)),
                y + static_cast<int32_t>(Scale(static_cast<uint32_t>(r.height), ph, fh))};
  };

  if (buffer->style == kBlitDib) {
    if (buffer->memoryDc == nullptr) return;
    Gdi& gdi = *GetPlatform().gdi;
    DeviceContext* dc = gdi.GetDC(buffer->window);
    if (dc == nullptr) return;
    // Halftone stretching blends neighbouring source pixels, so a piece stretched alone would not
    // match its surroundings at the edges. The whole frame is therefore redrawn, whatever
    // rectangles were given.
    const bool smooth = buffer->smoothScaling && (pw != fw || ph != fh);
    if (smooth) {
      rects = &whole;
      count = 1;
    }
    gdi.SetStretchBltMode(dc, smooth ? STRETCH_HALFTONE : STRETCH_COLORONCOLOR);
    for (int i = 0; i < count; ++i) {
      const Rect to = scaled(rects[i], buffer->frameClientX, buffer->frameClientY);
      gdi.StretchBlt(dc, to.left, to.top, to.Width(), to.Height(), buffer->memoryDc, rects[i].x,
                     rects[i].y, rects[i].width, rects[i].height, SRCCOPY);
    }
    gdi.ReleaseDC(buffer->window, dc);
    return;
  }

  DirectDrawSurface* primary = State().primary;
  if (primary == nullptr || buffer->surface == nullptr) return;
  // The primary surface is shared by the process's buffers, so this window's clipper is attached
  // only for these blits and removed after the loop.
  primary->SetClipper(buffer->clipper);
  for (int i = 0; i < count; ++i) {
    const ChangedRect& r = rects[i];
    if (buffer->isOverlay) {
      // The overlay shows wherever the key colour is on the screen.
      DDBltFx fill;
      fill.fill_colour = State().overlayKeyColour;
      const Rect to = &r == &whole ? scaled(r, buffer->frameScreenX, buffer->frameScreenY)
                                   : Rect{buffer->frameScreenX + r.x, buffer->frameScreenY + r.y,
                                          buffer->frameScreenX + r.x + r.width,
                                          buffer->frameScreenY + r.y + r.height};
      primary->Blt(&to, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill);
    } else {
      const Rect to = scaled(r, buffer->frameScreenX, buffer->frameScreenY);
      const Rect from{r.x, r.y, r.x + r.width, r.y + r.height};
      primary->Blt(&to, buffer->surface, &from, DDBLT_WAIT, nullptr);
    }
  }
  primary->SetClipper(nullptr);
}

void SetSmoothScaling(DisplayBuffer* buffer, bool smooth) {
  if (buffer != nullptr) buffer->smoothScaling = smooth;
}

// Finds the largest centred rectangle of the picture's shape, trying full width first. 640x480 in
// 1920x1080 would be 1440 high, so the height becomes 1080, the width 1440 and the left margin
// 240. An empty picture or area gives an empty rectangle at the area's corner, which also keeps
// the divisions from meeting zero.
Rect FitPicture(uint32_t width, uint32_t height, const Rect& area) {
  if (width == 0 || height == 0 || area.Empty()) return Rect{area.left, area.top, area.left, area.top};
  const auto across = static_cast<uint64_t>(area.Width()), down = static_cast<uint64_t>(area.Height());
  uint64_t w = across, h = across * height / width;
  if (h > down) {
    h = down;
    w = down * width / height;
  }
  const int32_t x = area.left + static_cast<int32_t>((across - w) / 2);
  const int32_t y = area.top + static_cast<int32_t>((down - h) / 2);
  return Rect{x, y, x + static_cast<int32_t>(w), y + static_cast<int32_t>(h)};
}

}  // namespace vexa
