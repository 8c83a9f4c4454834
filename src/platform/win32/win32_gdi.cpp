// GDI itself: our contexts and bitmaps are the system's handles.
#include "platform/gdi.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_window.h"

namespace vexa::platform::win32 {

namespace {

// BitmapInfo pointers are cast straight to BITMAPINFO below, so the layouts have to agree. This
// checks the header's size only; the order of its fields has to be kept by hand.
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));

// Our pointer is the handle's value in another type: nothing is allocated, null stays null, and it
// must never be dereferenced.
HDC Dc(DeviceContext* dc) {
  return reinterpret_cast<HDC>(dc);
}
DeviceContext* Ours(HDC dc) {
  return reinterpret_cast<DeviceContext*>(dc);
}
HBITMAP Bitmap(GdiBitmap* bitmap) {
  return reinterpret_cast<HBITMAP>(bitmap);
}
// Overload resolution keeps the two apart: an HDC matches the version above exactly, while an
// HBITMAP converts to HGDIOBJ and comes here.
GdiBitmap* Ours(HGDIOBJ bitmap) {
  return reinterpret_cast<GdiBitmap*>(bitmap);
}
// Null stays null, which makes GetDC return the context of the whole screen. ReleaseDC needs the
// same window that GetDC was given.
HWND Handle(Window* window) {
  return window != nullptr ? static_cast<Win32Window*>(window)->handle() : nullptr;
}

class Win32Gdi final : public Gdi {
 public:
  DeviceContext* GetDC(Window* window) override { return Ours(::GetDC(Handle(window))); }
  void ReleaseDC(Window* window, DeviceContext* dc) override { ::ReleaseDC(Handle(window), Dc(dc)); }
  DeviceContext* CreateCompatibleDC(DeviceContext* dc) override {
    return Ours(::CreateCompatibleDC(Dc(dc)));
  }
  void DeleteDC(DeviceContext* dc) override { ::DeleteDC(Dc(dc)); }
  int GetDeviceCaps(DeviceContext* dc, int index) override { return ::GetDeviceCaps(Dc(dc), index); }

  GdiBitmap* CreateDIBSection(DeviceContext* dc, const BitmapInfo* info, uint32_t usage,
                              void** bits) override {
    // With no file mapping given, the system allocates the pixels itself and returns their address
    // through bits. That memory goes with the bitmap, so the address is dead after DeleteBitmap.
    return Ours(::CreateDIBSection(Dc(dc), reinterpret_cast<const BITMAPINFO*>(info), usage, bits,
                                   nullptr, 0));
  }
  GdiBitmap* CreateCompatibleBitmap(DeviceContext* dc, int32_t width, int32_t height) override {
    return Ours(::CreateCompatibleBitmap(Dc(dc), width, height));
  }
  GdiBitmap* SelectBitmap(DeviceContext* dc, GdiBitmap* bitmap) override {
    // Returns the bitmap that was selected before. Select it back before deleting the new one,
    // since a bitmap still selected into a context cannot be deleted properly.
    return Ours(::SelectObject(Dc(dc), Bitmap(bitmap)));
  }
  bool DeleteBitmap(GdiBitmap* bitmap) override { return ::DeleteObject(Bitmap(bitmap)) != 0; }
  int GetDIBits(DeviceContext* dc, GdiBitmap* bitmap, uint32_t start, uint32_t lines, void* bits,
                BitmapInfo* info, uint32_t usage) override {
    // Returns the number of lines copied, or 0 on failure. With null bits the system fills in the
    // header of info instead of copying pixels, which is why info is not const.
    return ::GetDIBits(Dc(dc), Bitmap(bitmap), start, lines, bits,
                       reinterpret_cast<BITMAPINFO*>(info), usage);
  }

  int SetStretchBltMode(DeviceContext* dc, int mode) override {
    return ::SetStretchBltMode(Dc(dc), mode);
  }
  bool StretchBlt(DeviceContext* to, int32_t x, int32_t y, int32_t width, int32_t height,
                  DeviceContext* from, int32_t from_x, int32_t from_y, int32_t from_width,
                  int32_t from_height, uint32_t rop) override {
    return ::StretchBlt(Dc(to), x, y, width, height, Dc(from), from_x, from_y, from_width,
                        from_height, rop) != 0;
  }
  bool PatBlt(DeviceContext* dc, int32_t x, int32_t y, int32_t width, int32_t height,
              uint32_t rop) override {
    return ::PatBlt(Dc(dc), x, y, width, height, rop) != 0;
  }
  ColourRef GetPixel(DeviceContext* dc, int32_t x, int32_t y) override {
    return ::GetPixel(Dc(dc), x, y);
  }
  ColourRef SetPixel(DeviceContext* dc, int32_t x, int32_t y, ColourRef colour) override {
    // Returns the colour really set, which can differ from the one asked for when the display
    // cannot show it exactly.
    return ::SetPixel(Dc(dc), x, y, colour);
  }

  bool GetTextExtent(DeviceContext* dc, const char* text, int count, TextSize* size) override {
    SIZE extent{};
    // On failure the caller's size is left unchanged.
    if (!::GetTextExtentPoint32A(Dc(dc), text, count, &extent)) return false;
    *size = {extent.cx, extent.cy};
    return true;
  }
  bool TextOutOpaque(DeviceContext* dc, int32_t x, int32_t y, const Rect& rect, const char* text,
                     int count, ColourRef text_colour, ColourRef background) override {
    ::SetTextColor(Dc(dc), text_colour);
    ::SetBkColor(Dc(dc), background);
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    // ETO_OPAQUE fills the whole rectangle with the background colour and ETO_CLIPPED cuts the
    // glyphs at its edges. Both colours set above stay on the context after the call.
    return ::ExtTextOutA(Dc(dc), x, y, ETO_OPAQUE | ETO_CLIPPED, &area, text,
                         static_cast<UINT>(count), nullptr) != 0;
  }

  int32_t ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags) override {
    // A null mode with flags of 0 returns the display to the mode stored in the registry, undoing
    // a temporary change.
    if (mode == nullptr) return ::ChangeDisplaySettingsA(nullptr, flags);
    DEVMODEA devmode{};
    devmode.dmSize = sizeof(devmode);
    // The fields mask says which of the members below the system reads; one without its bit is
    // ignored.
    devmode.dmFields = mode->fields;
    devmode.dmBitsPerPel = mode->bits_per_pel;
    devmode.dmPelsWidth = mode->pels_width;
    devmode.dmPelsHeight = mode->pels_height;
    return ::ChangeDisplaySettingsA(&devmode, flags);
  }
  int32_t GetSystemMetrics(int index) override { return ::GetSystemMetrics(index); }
};

}  // namespace

Gdi& GdiInstance() {
  static Win32Gdi gdi;
  return gdi;
}

}  // namespace vexa::platform::win32
