/*
 * Draws GDI calls in software on pixel buffers: the screen, or a bitmap selected into a memory
 * context. The object owns every context and bitmap it hands out, and calls look up the handles
 * they use in those lists before touching them. Drawing calls turn context coordinates into buffer
 * coordinates through TargetOf(), clip, write, and note the area with Drawn(). Changes to the
 * screen are gathered in the context and reported to the host once, when ReleaseDC() is called.
 */
#include "platform/memory_gdi.h"

#include <algorithm>
#include <cstring>

#include "platform/bitmap_font.h"

namespace vexa::platform {

namespace {

// Compares addresses without following the pointer, so a handle that was already deleted can be
// checked and refused.
template <typename T>
bool Owns(const std::vector<std::unique_ptr<T>>& list, const T* item) {
  return item != nullptr &&
         std::any_of(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
}

// Erasing the owning pointer destroys the object, so anything needed from it must be copied first.
template <typename T>
void Remove(std::vector<std::unique_ptr<T>>& list, const T* item) {
  std::erase_if(list, [item](const auto& p) { return p.get() == item; });
}

Rect Offset(const Rect& r, Point by) {
  return Rect{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

// The layout a DIB header with its masks describes; false for one we do not draw.
bool DibLayout(const BitmapInfo& info, PixelLayout* layout) {
  const BitmapInfoHeader& h = info.header;
  if (h.compression == BI_RGB) {
    // Without masks, 16 bits means five bits for each colour. Other depths, 8 bits among them, are
    // refused.
    if (h.bit_count == 16) {
      *layout = kLayout555;
    } else if (h.bit_count == 24 || h.bit_count == 32) {
      *layout = RgbLayout(h.bit_count);
    } else {
      return false;
    }
    return true;
  }
  // The first three colour entries serve as the red, green and blue masks, and a zero mask is
  // refused. The layout is written even then, so callers must go by the result.
  if (h.compression == BI_BITFIELDS && (h.bit_count == 16 || h.bit_count == 32)) {
    *layout = PixelLayout{h.bit_count, info.colours[0], info.colours[1], info.colours[2], 0, 0};
    return info.colours[0] != 0 && info.colours[1] != 0 && info.colours[2] != 0;
  }
  return false;
}

}  // namespace

// Finds where a context draws: the buffer, the offset to add to its coordinates, and the clip in
// buffer coordinates. With a client origin of (100, 50), the point (5, 5) lands on (105, 55). Null
// pixels mean there is nothing to draw on.
MemoryGdi::Target MemoryGdi::TargetOf(DeviceContext* dc) {
  Target target;
  if (dc->memory) {
    // A memory context has no pixels of its own until a bitmap is selected.
    if (dc->selected == nullptr) return target;
    target.pixels = &dc->selected->pixels;
    target.clip = target.pixels->Bounds();
    return target;
  }
  target.pixels = Screen();
  if (target.pixels == nullptr) return Target{};
  target.clip = target.pixels->Bounds();
  // Without a window the context covers the whole screen, with its origin at (0, 0).
  if (dc->window != nullptr) {
    target.origin = dc->window->ClientOrigin();
    target.clip = Intersect(target.clip, Offset(dc->window->ClientRect(), target.origin));
  }
  return target;
}

void MemoryGdi::Drawn(DeviceContext* dc, const Rect& area) {
  // Grows one bounding rectangle over all drawing on a screen context. Memory contexts are
  // skipped, as nothing of theirs is on the screen.
  if (!dc->memory) dc->drawn = Union(dc->drawn, area);
}

DeviceContext* MemoryGdi::GetDC(Window* window) {
  if (Screen() == nullptr) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->window = window;
  // The list holds pointers, so the contexts stay in place when it grows and the handles remain
  // valid.
  contexts_.push_back(std::move(dc));
  return contexts_.back().get();
}

void MemoryGdi::ReleaseDC(Window*, DeviceContext* dc) {
  // Memory contexts are left alone here; DeleteDC() removes those and in turn ignores window
  // contexts.
  if (!Owns(contexts_, dc) || dc->memory) return;
  // Copied before Remove() destroys the context.
  const Rect drawn = dc->drawn;
  Remove(contexts_, dc);
  if (!drawn.Empty()) host_.ShowDrawn(drawn);
}

// Works without a screen. The new context starts with no bitmap, so drawing on it fails until
// SelectBitmap().
DeviceContext* MemoryGdi::CreateCompatibleDC(DeviceContext*) {
  auto dc = std::make_unique<DeviceContext>();
  dc->memory = true;
  contexts_.push_back(std::move(dc));
  return contexts_.back().get();
}

// A bitmap still selected is not destroyed with the context, but it is no longer held by it and
// can then be deleted.
void MemoryGdi::DeleteDC(DeviceContext* dc) {
  if (Owns(contexts_, dc) && dc->memory) Remove(contexts_, dc);
}

int MemoryGdi::GetDeviceCaps(DeviceContext* dc, int index) {
  if (!Owns(contexts_, dc)) return 0;
  // A memory context with no bitmap answers for the screen.
  const PixelBuffer* pixels =
      dc->memory && dc->selected != nullptr ? &dc->selected->pixels : Screen();
  if (pixels == nullptr) return 0;
  if (index == PLANES) return 1;
  if (index == BITSPIXEL) return static_cast<int>(pixels->layout().bits);
  return 0;
}

GdiBitmap* MemoryGdi::CreateDIBSection(DeviceContext*, const BitmapInfo* info, uint32_t usage,
                                       void** bits) {
  // Cleared first, so that each refusal leaves the caller with a null pointer.
  if (bits != nullptr) *bits = nullptr;
  PixelLayout layout;
  // Only top-down bitmaps are kept: the first row in memory is the top row.
  if (info == nullptr || usage != DIB_RGB_COLORS || info->header.size != sizeof(BitmapInfoHeader) ||
      info->header.planes != 1 || info->header.width <= 0 || info->header.height >= 0 ||
      !DibLayout(*info, &layout) || host_.RefusesDib()) {
    return nullptr;
  }
  auto bitmap = std::make_unique<GdiBitmap>();
  // The height is negative for a top-down bitmap, so -480 makes 480 rows.
  if (!bitmap->pixels.Reset(info->header.width, -info->header.height, layout)) return nullptr;
  // The caller writes straight into the bitmap's pixels; the pointer is good until DeleteBitmap()
  // succeeds.
  if (bits != nullptr) *bits = bitmap->pixels.data();
  bitmaps_.push_back(std::move(bitmap));
  return bitmaps_.back().get();
}

GdiBitmap* MemoryGdi::CreateCompatibleBitmap(DeviceContext* dc, int32_t width, int32_t height) {
  if (!Owns(contexts_, dc)) return nullptr;
  // The new bitmap copies the layout of the selected bitmap, or the screen's if there is none, so
  // a caller can select it into a fresh memory context.
  const PixelBuffer* like =
      dc->memory && dc->selected != nullptr ? &dc->selected->pixels : Screen();
  if (like == nullptr) return nullptr;
  auto bitmap = std::make_unique<GdiBitmap>();
  if (!bitmap->pixels.Reset(width, height, like->layout())) return nullptr;
  bitmaps_.push_back(std::move(bitmap));
  return bitmaps_.back().get();
}

GdiBitmap* MemoryGdi::SelectBitmap(DeviceContext* dc, GdiBitmap* bitmap) {
  if (!Owns(contexts_, dc) || !dc->memory) return nullptr;
  // Null is allowed and selects the current bitmap out, which DeleteBitmap() needs. A null result
  // can therefore mean either failure or that nothing was selected before.
  if (bitmap != nullptr && !Owns(bitmaps_, bitmap)) return nullptr;
  GdiBitmap* previous = dc->selected;
  dc->selected = bitmap;
  return previous;
}

bool MemoryGdi::DeleteBitmap(GdiBitmap* bitmap) {
  if (!Owns(bitmaps_, bitmap)) return false;
  // A selected bitmap stays until it is selected out, as GDI refuses to delete it.
  for (const auto& dc : contexts_) {
    if (dc->selected == bitmap) return false;
  }
  Remove(bitmaps_, bitmap);
  return true;
}

// Meant to be called twice with the same structure: a zero bit count gets the header, and the
// second call, seeing BI_BITFIELDS there, gets the masks. Pixels are not copied out, so a call
// with a bits pointer returns 0.
int MemoryGdi::GetDIBits(DeviceContext*, GdiBitmap* bitmap, uint32_t, uint32_t lines, void* bits,
                         BitmapInfo* info, uint32_t) {
  if (!Owns(bitmaps_, bitmap) || info == nullptr || bits != nullptr) return 0;
  const PixelLayout& layout = bitmap->pixels.layout();
  BitmapInfoHeader& h = info->header;
  if (h.bit_count == 0) {
    h.size = sizeof(BitmapInfoHeader);
    h.width = bitmap->pixels.width();
    h.height = bitmap->pixels.height();
    h.planes = 1;
    h.bit_count = static_cast<uint16_t>(layout.bits);
    // Only 16 and 32 bits are marked as having masks, which is what makes the second call fill
    // them.
    h.compression = layout.bits == 16 || layout.bits == 32 ? BI_BITFIELDS : BI_RGB;
    h.size_image = static_cast<uint32_t>(bitmap->pixels.pitch() * bitmap->pixels.height());
    // At least 1, since 0 means failure and callers may ask for no lines.
    return static_cast<int>(std::max<uint32_t>(lines, 1));
  }
  if (h.compression == BI_BITFIELDS) {
    info->colours[0] = layout.red;
    info->colours[1] = layout.green;
    info->colours[2] = layout.blue;
  }
  return static_cast<int>(std::max<uint32_t>(lines, 1));
}

int MemoryGdi::SetStretchBltMode(DeviceContext* dc, int mode) {
  // 0 is the failure result, so a mode outside 1 to 4 is refused and the old one stays.
  if (!Owns(contexts_, dc) || mode < 1 || mode > 4) return 0;
  const int previous = dc->stretch_mode;
  dc->stretch_mode = mode;
  return previous;
}

// Only plain copies are supported. Each rectangle is moved by its own context's origin, while the
// destination's mode and clip govern the result. A copy that is clipped away entirely still
// returns true.
bool MemoryGdi::StretchBlt(DeviceContext* to, int32_t x, int32_t y, int32_t width, int32_t height,
                           DeviceContext* from, int32_t from_x, int32_t from_y, int32_t from_width,
                           int32_t from_height, uint32_t rop) {
  if (!Owns(contexts_, to) || !Owns(contexts_, from) || rop != SRCCOPY) return false;
  const Target out = TargetOf(to), in = TargetOf(from);
  if (out.pixels == nullptr || in.pixels == nullptr) return false;
  // Halftone blends (bilinear); every other mode samples the nearest pixel.
  const Rect dest = Offset(Rect{x, y, x + width, y + height}, out.origin);
  const Rect source =
      Offset(Rect{from_x, from_y, from_x + from_width, from_y + from_height}, in.origin);
  const Rect written = to->stretch_mode == STRETCH_HALFTONE
                           ? SmoothStretchCopy(*out.pixels, dest, *in.pixels, source, out.clip)
                           : StretchCopy(*out.pixels, dest, *in.pixels, source, out.clip);
  Drawn(to, written);
  return true;
}

bool MemoryGdi::PatBlt(DeviceContext* dc, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t rop) {
  if (!Owns(contexts_, dc) || rop != BLACKNESS) return false;
  const Target target = TargetOf(dc);
  if (target.pixels == nullptr) return false;
  // Clipped before the fill, so the area reported to Drawn() is just what was blackened.
  const Rect area =
      Intersect(Offset(Rect{x, y, x + width, y + height}, target.origin), target.clip);
  target.pixels->Fill(area, EncodeColour(target.pixels->layout(), 0));
  Drawn(dc, area);
  return true;
}

ColourRef MemoryGdi::GetPixel(DeviceContext* dc, int32_t x, int32_t y) {
  if (!Owns(contexts_, dc)) return CLR_INVALID;
  const Target target = TargetOf(dc);
  const Point at{x + target.origin.x, y + target.origin.y};
  // A pixel is treated as a rectangle one by one, so an empty intersection means it lies outside
  // the clip.
  if (target.pixels == nullptr ||
      Intersect(Rect{at.x, at.y, at.x + 1, at.y + 1}, target.clip).Empty()) {
    return CLR_INVALID;
  }
  return DecodeColour(target.pixels->layout(), target.pixels->Read(at.x, at.y));
}

ColourRef MemoryGdi::SetPixel(DeviceContext* dc, int32_t x, int32_t y, ColourRef colour) {
  if (!Owns(contexts_, dc)) return CLR_INVALID;
  const Target target = TargetOf(dc);
  const Point at{x + target.origin.x, y + target.origin.y};
  const Rect pixel{at.x, at.y, at.x + 1, at.y + 1};
  if (target.pixels == nullptr || Intersect(pixel, target.clip).Empty()) return CLR_INVALID;
  const uint32_t value = EncodeColour(target.pixels->layout(), colour);
  target.pixels->Write(at.x, at.y, value);
  Drawn(dc, pixel);
  // Returns the colour as stored, which can differ from the one asked for when the layout has
  // fewer bits for each component.
  return DecodeColour(target.pixels->layout(), value);
}

bool MemoryGdi::GetTextExtent(DeviceContext* dc, const char* text, int count, TextSize* size) {
  if (!Owns(contexts_, dc) || text == nullptr || count < 0 || size == nullptr) return false;
  // Each character has the same width, so no text is measured; a count of 0 gives no width but a
  // full line height.
  size->width = kGlyphWidth * count;
  size->height = kGlyphHeight;
  return true;
}

bool MemoryGdi::TextOutOpaque(DeviceContext* dc, int32_t x, int32_t y, const Rect& rect,
                              const char* text, int count, ColourRef text_colour,
                              ColourRef background) {
  if (!Owns(contexts_, dc) || text == nullptr || count < 0) return false;
  const Target target = TargetOf(dc);
  if (target.pixels == nullptr) return false;
  PixelBuffer& pixels = *target.pixels;
  // The background fills only this clipped rectangle. The text position is independent of it, so
  // glyphs may begin outside and show in part.
  const Rect area = Intersect(Offset(rect, target.origin), target.clip);
  pixels.Fill(area, EncodeColour(pixels.layout(), background));
  const uint32_t ink = EncodeColour(pixels.layout(), text_colour);
  for (int i = 0; i < count; ++i) {
    const uint8_t* rows = GlyphRows(text[i]);
    // Glyphs sit side by side from x, one kGlyphWidth apart, with y as the top of the line.
    const int32_t left = target.origin.x + x + i * kGlyphWidth, top = target.origin.y + y;
    for (int32_t row = 0; row < kGlyphHeight; ++row) {
      for (int32_t column = 0; column < kGlyphWidth; ++column) {
        const Point at{left + column, top + row};
        // The leftmost column is the highest bit of a row: column 0 tests bit kGlyphWidth - 1 and
        // the last column tests bit 0. Ink outside the area is skipped, so Write() stays within
        // the buffer.
        if (!(rows[row] >> (kGlyphWidth - 1 - column) & 1) || at.x < area.left ||
            at.x >= area.right || at.y < area.top || at.y >= area.bottom) {
          continue;
        }
        pixels.Write(at.x, at.y, ink);
      }
    }
  }
  // The filled area holds all the ink as well, so it is the whole change.
  Drawn(dc, area);
  return true;
}

int32_t MemoryGdi::ChangeDisplaySettings(const DisplayMode* mode, uint32_t) {
  if (mode == nullptr) {
    host_.RestoreMode();
    return DISP_CHANGE_SUCCESSFUL;
  }
  const PixelBuffer* screen = Screen();
  if (screen == nullptr) return DISP_CHANGE_FAILED;
  // A size the caller did not name keeps the screen's value: on a 640 by 480 screen, a width of
  // 800 alone asks for 800 by 480. A depth that is not named goes to the host as 0.
  const int32_t width =
      mode->fields & DM_PELSWIDTH ? static_cast<int32_t>(mode->pels_width) : screen->width();
  const int32_t height =
      mode->fields & DM_PELSHEIGHT ? static_cast<int32_t>(mode->pels_height) : screen->height();
  const uint32_t bits = mode->fields & DM_BITSPERPEL ? mode->bits_per_pel : 0;
  return host_.SetMode(width, height, bits) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
}

// Sizes are 0 without a screen, as are metrics not handled here, so a caller cannot tell the two
// apart.
int32_t MemoryGdi::GetSystemMetrics(int index) {
  const PixelBuffer* screen = Screen();
  switch (index) {
    case SM_CXSCREEN:
      return screen != nullptr ? screen->width() : 0;
    case SM_CYSCREEN:
      return screen != nullptr ? screen->height() : 0;
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_MOUSEPRESENT:
      return host_.MousePresent() ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace vexa::platform
