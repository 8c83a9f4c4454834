// GDI over a screen held in memory, shared by both backends: window contexts draw into the
// screen at the window's client area, memory contexts into their bitmap.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "platform/pixel_buffer.h"
#include "platform/screen_host.h"

namespace vexa::platform {

struct GdiBitmap {
  PixelBuffer pixels;
  bool top_down = true;
};

struct DeviceContext {
  Window* window = nullptr;  // whose client area a window context draws into
  bool memory = false;       // a memory context draws into its selected bitmap
  GdiBitmap* selected = nullptr;
  int stretch_mode = 1;
  Rect drawn;  // screen area drawn through this context and not shown yet
};

class MemoryGdi final : public Gdi {
 public:
  explicit MemoryGdi(ScreenHost& host) : host_(host) {}
  DeviceContext* GetDC(Window* window) override;
  void ReleaseDC(Window* window, DeviceContext* dc) override;
  DeviceContext* CreateCompatibleDC(DeviceContext* dc) override;
  void DeleteDC(DeviceContext* dc) override;
  int GetDeviceCaps(DeviceContext* dc, int index) override;
  GdiBitmap* CreateDIBSection(DeviceContext* dc, const BitmapInfo* info, uint32_t usage,
                              void** bits) override;
  GdiBitmap* CreateCompatibleBitmap(DeviceContext* dc, int32_t width, int32_t height) override;
  GdiBitmap* SelectBitmap(DeviceContext* dc, GdiBitmap* bitmap) override;
  bool DeleteBitmap(GdiBitmap* bitmap) override;
  int GetDIBits(DeviceContext* dc, GdiBitmap* bitmap, uint32_t start, uint32_t lines, void* bits,
                BitmapInfo* info, uint32_t usage) override;
  int SetStretchBltMode(DeviceContext* dc, int mode) override;
  bool StretchBlt(DeviceContext* to, int32_t x, int32_t y, int32_t width, int32_t height,
                  DeviceContext* from, int32_t from_x, int32_t from_y, int32_t from_width,
                  int32_t from_height, uint32_t rop) override;
  bool PatBlt(DeviceContext* dc, int32_t x, int32_t y, int32_t width, int32_t height,
              uint32_t rop) override;
  ColourRef GetPixel(DeviceContext* dc, int32_t x, int32_t y) override;
  ColourRef SetPixel(DeviceContext* dc, int32_t x, int32_t y, ColourRef colour) override;
  bool GetTextExtent(DeviceContext* dc, const char* text, int count, TextSize* size) override;
  bool TextOutOpaque(DeviceContext* dc, int32_t x, int32_t y, const Rect& rect, const char* text,
                     int count, ColourRef text_colour, ColourRef background) override;
  int32_t ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags) override;
  int32_t GetSystemMetrics(int index) override;

  // Live objects, for tests that check nothing leaks.
  size_t LiveContexts() const { return contexts_.size(); }
  size_t LiveBitmaps() const { return bitmaps_.size(); }

 private:
  // Where a context draws: the pixels, the offset of its origin in them and its clip.
  struct Target {
    PixelBuffer* pixels = nullptr;
    Point origin;
    Rect clip;
  };
  Target TargetOf(DeviceContext* dc);
  void Drawn(DeviceContext* dc, const Rect& area);

  PixelBuffer* Screen() { return host_.Screen(); }

  ScreenHost& host_;
  std::vector<std::unique_ptr<DeviceContext>> contexts_;
  std::vector<std::unique_ptr<GdiBitmap>> bitmaps_;
};

}  // namespace vexa::platform
