// GDI: device contexts of windows and of memory, DIB sections, nearest-sample stretching,
// pixels, text, display-mode changes and system metrics.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/pixel_buffer.h"
#include "platform/window.h"

namespace vexa::platform {

// Opaque to callers; each backend defines them.
struct DeviceContext;
struct GdiBitmap;

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr uint32_t DIB_RGB_COLORS = 0;

struct BitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;  // negative: the first row in memory is the top row
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;
  uint32_t size_image;
  int32_t x_pels_per_metre;
  int32_t y_pels_per_metre;
  uint32_t colours_used;
  uint32_t colours_important;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// The header and room for 256 colour entries; with BI_BITFIELDS the first three hold the red,
// green and blue masks.
struct BitmapInfo {
  BitmapInfoHeader header;
  uint32_t colours[256];
};
static_assert(sizeof(BitmapInfo) == 1064);

inline constexpr int STRETCH_COLORONCOLOR = 3;
inline constexpr int STRETCH_HALFTONE = 4;  // blends: smooth scaling
inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t BLACKNESS = 0x00000042;
inline constexpr ColourRef CLR_INVALID = 0xFFFFFFFF;

// GetDeviceCaps indices.
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;

// GetSystemMetrics indices.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_MOUSEPRESENT = 19;

// A display mode as ChangeDisplaySettings takes it: the fields named in `fields` are set.
inline constexpr uint32_t DM_BITSPERPEL = 0x00040000;
inline constexpr uint32_t DM_PELSWIDTH = 0x00080000;
inline constexpr uint32_t DM_PELSHEIGHT = 0x00100000;
struct DisplayMode {
  uint32_t fields = 0;
  uint32_t bits_per_pel = 0;
  uint32_t pels_width = 0;
  uint32_t pels_height = 0;
};
inline constexpr uint32_t CDS_FULLSCREEN = 4;
inline constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr int32_t DISP_CHANGE_FAILED = -1;
inline constexpr int32_t DISP_CHANGE_BADMODE = -2;

struct TextSize {
  int32_t width = 0, height = 0;
};

class Gdi {
 public:
  virtual ~Gdi() = default;
  // The client area of a window (null: the whole screen); null when there is no display.
  virtual DeviceContext* GetDC(Window* window) = 0;
  virtual void ReleaseDC(Window* window, DeviceContext* dc) = 0;
  virtual DeviceContext* CreateCompatibleDC(DeviceContext* dc) = 0;
  virtual void DeleteDC(DeviceContext* dc) = 0;
  virtual int GetDeviceCaps(DeviceContext* dc, int index) = 0;

  virtual GdiBitmap* CreateDIBSection(DeviceContext* dc, const BitmapInfo* info, uint32_t usage,
                                      void** bits) = 0;
  virtual GdiBitmap* CreateCompatibleBitmap(DeviceContext* dc, int32_t width, int32_t height) = 0;
  // Selects a bitmap into a memory context and returns the one it replaces.
  virtual GdiBitmap* SelectBitmap(DeviceContext* dc, GdiBitmap* bitmap) = 0;
  virtual bool DeleteBitmap(GdiBitmap* bitmap) = 0;
  // Without bits: with a zero bit count fills the header; with the header filled, the colour
  // masks. Returns the lines given, or 0.
  virtual int GetDIBits(DeviceContext* dc, GdiBitmap* bitmap, uint32_t start, uint32_t lines,
                        void* bits, BitmapInfo* info, uint32_t usage) = 0;

  // Returns the previous mode, 0 on failure.
  virtual int SetStretchBltMode(DeviceContext* dc, int mode) = 0;
  virtual bool StretchBlt(DeviceContext* to, int32_t x, int32_t y, int32_t width, int32_t height,
                          DeviceContext* from, int32_t from_x, int32_t from_y, int32_t from_width,
                          int32_t from_height, uint32_t rop) = 0;
  virtual bool PatBlt(DeviceContext* dc, int32_t x, int32_t y, int32_t width, int32_t height,
                      uint32_t rop) = 0;
  virtual ColourRef GetPixel(DeviceContext* dc, int32_t x, int32_t y) = 0;
  virtual ColourRef SetPixel(DeviceContext* dc, int32_t x, int32_t y, ColourRef colour) = 0;

  // The size of a line of text in the context's font.
  virtual bool GetTextExtent(DeviceContext* dc, const char* text, int count, TextSize* size) = 0;
  // Fills the rectangle with the background colour, then draws the text at (x, y) clipped to it.
  virtual bool TextOutOpaque(DeviceContext* dc, int32_t x, int32_t y, const Rect& rect,
                             const char* text, int count, ColourRef text_colour,
                             ColourRef background) = 0;

  // Null mode: back to the mode the desktop started in.
  virtual int32_t ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags) = 0;
  virtual int32_t GetSystemMetrics(int index) = 0;
};

}  // namespace vexa::platform
