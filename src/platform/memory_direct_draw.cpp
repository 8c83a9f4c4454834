/*
 * Answers DirectDraw calls by drawing into pixel buffers and telling a screen host which area
 * changed. Loading the library records the device, the creation function then makes a DirectDraw
 * object on it, and that object makes the surfaces and clippers. These refer back to the device,
 * which holds the capabilities, the counts and the list of overlays, so it has to outlive them. A
 * primary surface draws on the host's screen, while overlays and off-screen surfaces own their
 * pixels; YUV pixels are converted through SDL when copied to an RGB surface.
 */
#include "platform/memory_direct_draw.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_formats.h"

namespace vexa::platform {

using sdl::SdlFormatOf;

namespace {

// A token that is only compared, not an address; it must not be 0, which LoadLibrary returns for
// failure.
constexpr uintptr_t kLibraryHandle = 0x10000;
MemoryDirectDrawDevice* g_creating_device = nullptr;

// The creation function has no parameter that could name a device, so it takes the one recorded by
// SetCreatingDevice() at the time of the call, not at the time the function was looked up.
HResult CreateOnDevice(void*, DirectDraw** object, void*) {
  if (object == nullptr) return DDERR_INVALIDPARAMS;
  *object = nullptr;
  if (g_creating_device == nullptr) return DDERR_GENERIC;
  return g_creating_device->Create(object);
}

bool IsYuv(uint32_t fourcc) {
  return fourcc == kFourCcYV12 || fourcc == kFourCcYUY2 || fourcc == kFourCcUYVY;
}

// A FourCC layout is described by its code alone, with no masks or bit count filled in. Otherwise
// the flags follow from the layout: 8 bits means palette indexed, and a non-zero alpha mask adds
// the alpha flag.
DDPixelFormat FormatOf(const PixelLayout& layout) {
  DDPixelFormat format;
  if (layout.fourcc != 0) {
    format.flags = DDPF_FOURCC;
    format.fourcc = layout.fourcc;
    return format;
  }
  format.flags = DDPF_RGB | (layout.bits == 8 ? DDPF_PALETTEINDEXED8 : 0) |
                 (layout.alpha != 0 ? DDPF_ALPHAPIXELS : 0);
  format.rgb_bit_count = layout.bits;
  format.red_mask = layout.red;
  format.green_mask = layout.green;
  format.blue_mask = layout.blue;
  format.alpha_mask = layout.alpha;
  return format;
}

}  // namespace

// A null device makes CreateOnDevice() fail with DDERR_GENERIC.
void SetCreatingDevice(MemoryDirectDrawDevice* device) {
  g_creating_device = device;
}

uintptr_t MemoryDirectDrawDevice::DeviceLibraries::LoadLibrary(const char* name) {
  // The name is only checked for null; whether the load succeeds depends on the machine's
  // settings.
  if (name == nullptr || !device_.machine_.library_present) return 0;
  ++device_.counts_.library_loads;
  SetCreatingDevice(&device_);
  return kLibraryHandle;
}

DirectDrawCreateFunction MemoryDirectDrawDevice::DeviceLibraries::FindDirectDrawCreate(
    uintptr_t library, const char* name) {
  if (library != kLibraryHandle || !device_.machine_.create_entry_present || name == nullptr ||
      std::strcmp(name, "DirectDrawCreate") != 0) {
    return nullptr;
  }
  return &CreateOnDevice;
}

class MemoryClipper final : public DirectDrawClipper {
 public:
  explicit MemoryClipper(MemoryDirectDrawDevice& device) : device_(device) {
    ++device_.counts_.live_clippers;
  }
  // The window is borrowed and may be null, in which case MemorySurface::Clip() does not narrow
  // the area.
  HResult SetHWnd(uint32_t, Window* window) override {
    window_ = window;
    return DD_OK;
  }
  // There is no reference count: one Release() destroys the clipper, and the private destructor
  // keeps others from deleting it directly.
  void Release() override { delete this; }
  Window* window() const { return window_; }

 private:
  ~MemoryClipper() override { --device_.counts_.live_clippers; }
  MemoryDirectDrawDevice& device_;
  Window* window_ = nullptr;
};

class MemorySurface final : public DirectDrawSurface {
 public:
  enum class Kind { kPrimary, kOverlay, kOffscreen };

  MemorySurface(MemoryDirectDrawDevice& device, Kind kind) : device_(device), kind_(kind) {
    ++device_.counts_.live_surfaces;
    // An overlay joins the device's list when it is made, but VisibleOverlays() leaves it out
    // until UpdateOverlay() shows it.
    if (kind_ == Kind::kOverlay) device_.overlays_.push_back(this);
  }

  // The primary asks the host for its screen on every call instead of keeping a pointer, so it
  // follows whatever screen the host has now. The result can be null for a primary only.
  PixelBuffer* Pixels() { return kind_ == Kind::kPrimary ? device_.host_.Screen() : &own_; }
  PixelBuffer& own() { return own_; }

  HResult Lock(DDSurfaceDesc* description, uint32_t) override {
    if (description == nullptr) return DDERR_INVALIDPARAMS;
    if (kind_ == Kind::kPrimary && !device_.machine_.primary_lockable) return DDERR_CANTLOCKSURFACE;
    // Each Lock() that gets this far uses up one loss, and the surface then stays lost until
    // Restore(). With a count of 2, lock, restore, lock, restore, lock gives lost, lost and then
    // success.
    if (device_.machine_.lose_next_locks > 0) {
      --device_.machine_.lose_next_locks;
      lost_ = true;
    }
    if (lost_) return DDERR_SURFACELOST;
    PixelBuffer* pixels = Pixels();
    // Locks do not nest: a second Lock() before Unlock() fails and leaves the first one in force.
    if (pixels == nullptr || locked_) return DDERR_GENERIC;
    locked_ = true;
    description->flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
    description->width = static_cast<uint32_t>(pixels->width());
    description->height = static_cast<uint32_t>(pixels->height());
    description->pitch = pixels->pitch();
    // The caller gets the live pixels, not a copy, so what it writes is in the surface before
    // Unlock().
    description->surface = pixels->data();
    description->pixel_format = FormatOf(pixels->layout());
    return DD_OK;
  }

  HResult Unlock(void*) override {
    if (!locked_) return DDERR_GENERIC;
    locked_ = false;
    PixelBuffer* pixels = Pixels();
    // Lock() notes no rectangle, so the whole primary is reported as drawn. A visible overlay
    // reports the place where it appears on the screen, and an off-screen surface reports nothing.
    if (kind_ == Kind::kPrimary && pixels != nullptr) {
      ++device_.counts_.primary_unlocks;
      device_.host_.ShowDrawn(pixels->Bounds());
    } else if (kind_ == Kind::kOverlay && shown_) {
      device_.host_.ShowDrawn(destination_);
    }
    return DD_OK;
  }

  HResult Restore() override {
    ++device_.counts_.restores;
    lost_ = false;
    return DD_OK;
  }

  // Fills or copies, clipped to Clip(), and reports only the part of a primary that was written.
  // The two branches share `written`, which stays empty when nothing needs to be shown.
  HResult Blt(const Rect* destination, DirectDrawSurface* source, const Rect* source_area,
              uint32_t flags, const DDBltFx* effects) override {
    PixelBuffer* out = Pixels();
    if (out == nullptr) return DDERR_GENERIC;
    if (lost_) return DDERR_SURFACELOST;
    const Rect to = destination != nullptr ? *destination : out->Bounds();
    const Rect clip = Clip();
    Rect written;
    // The fill colour is a raw pixel value in this surface's own layout, so it is used without
    // encoding.
    if (flags & DDBLT_COLORFILL) {
      if (effects == nullptr) return DDERR_INVALIDPARAMS;
      written = Intersect(to, clip);
      // An area that holds the colour already is not shown again.
      if (out->Holds(written, effects->fill_colour)) written = Rect{};
      out->Fill(written, effects->fill_colour);
    } else {
      // The cast relies on the source being a surface made by this implementation; a null source
      // stays null and is refused below.
      auto* from_surface = static_cast<MemorySurface*>(source);
      if (from_surface == nullptr || from_surface->Pixels() == nullptr) return DDERR_INVALIDPARAMS;
      if (from_surface->lost_) return DDERR_SURFACELOST;
      const PixelBuffer& in = *from_surface->Pixels();
      const Rect from = source_area != nullptr ? *source_area : in.Bounds();
      // Copying into a YUV surface is not supported, not even from another YUV one; callers fill
      // those through Lock().
      if (out->layout().fourcc != 0) return DDERR_UNSUPPORTED;
      if (in.layout().fourcc != 0) {
        written = ConvertAndStretch(*out, to, in, from, clip);
        // ConvertAndStretch() reports failure as an empty rectangle. That is an error only if some
        // of the target was visible; a target wholly outside the clip succeeds with nothing drawn.
        if (written.Empty() && !Intersect(to, clip).Empty()) return DDERR_UNSUPPORTED;
      } else {
        written = StretchCopy(*out, to, in, from, clip);
      }
    }
    if (kind_ == Kind::kPrimary && !written.Empty()) device_.host_.ShowDrawn(written);
    return DD_OK;
  }

  HResult UpdateOverlay(const Rect* source_area, DirectDrawSurface*, const Rect* destination_area,
                        uint32_t flags, const DDOverlayFx* effects) override {
    if (kind_ != Kind::kOverlay) return DDERR_UNSUPPORTED;
    // The old state is kept so that the area to redraw can be worked out after the fields change;
    // a hidden overlay covered nothing.
    const Rect before = shown_ ? destination_ : Rect{};
    const Rect source_before = source_;
    const bool shown_before = shown_;
    if (flags & DDOVER_SHOW) {
      // Showing needs both rectangles, and this check comes before any field changes, so a refused
      // call leaves the overlay as it was.
      if (source_area == nullptr || destination_area == nullptr) return DDERR_INVALIDPARAMS;
      shown_ = true;
    } else if (flags & DDOVER_HIDE) {
      shown_ = false;
    }
    if (source_area != nullptr) source_ = *source_area;
    if (destination_area != nullptr) destination_ = *destination_area;
    if ((flags & DDOVER_KEYDESTOVERRIDE) && effects != nullptr) key_ = effects->dest_colour_key.low;
    // Placing an overlay where it is already shown changes nothing on the screen.
    if (shown_ != shown_before || source_ != source_before || (shown_ && destination_ != before)) {
      // The union covers both the place uncovered and the place newly covered. Moving from {0, 0,
      // 10, 10} to {20, 0, 30, 10} reports {0, 0, 30, 10}; hiding reports just the old place.
      device_.host_.ShowDrawn(Union(before, shown_ ? destination_ : Rect{}));
    }
    return DD_OK;
  }

  HResult SetClipper(DirectDrawClipper* clipper) override {
    // Only the pointer is kept, and Clip() asks the clipper for its window at each blit, so a
    // window set later still takes effect.
    clipper_ = static_cast<MemoryClipper*>(clipper);
    return DD_OK;
  }

  HResult GetPixelFormat(DDPixelFormat* format) override {
    PixelBuffer* pixels = Pixels();
    if (format == nullptr || pixels == nullptr) return DDERR_INVALIDPARAMS;
    *format = FormatOf(pixels->layout());
    return DD_OK;
  }

  void Release() override { delete this; }

  bool shown() const { return shown_; }
  OverlayView View() const { return OverlayView{&own_, source_, destination_, key_}; }

 private:
  ~MemorySurface() override {
    --device_.counts_.live_surfaces;
    // Leaves the list before the host is told, so a redraw that asks for VisibleOverlays() no
    // longer finds this overlay.
    std::erase(device_.overlays_, this);
    if (shown_) device_.host_.ShowDrawn(destination_);
  }

  // The primary surface draws only inside the clipper's window; others inside themselves.
  Rect Clip() {
    Rect clip = Pixels()->Bounds();
    if (kind_ == Kind::kPrimary && clipper_ != nullptr && clipper_->window() != nullptr) {
      // The client area is moved to screen coordinates and cut to the screen. With its origin at
      // (100, 50) and a size of 640 by 480, it becomes {100, 50, 740, 530}.
      Window* window = clipper_->window();
      const Point origin = window->ClientOrigin();
      const Rect client = window->ClientRect();
      clip = Intersect(clip,
                       Rect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
    }
    return clip;
  }

  // SDL converts the last row of a packed YUV image wrongly; it is converted again as the first
  // of three copies of itself.
  static bool ConvertLastPackedRow(const PixelBuffer& in, uint32_t in_format,
                                   PixelBuffer& converted, uint32_t out_format) {
    // The row is counted from the converted height, which is rounded down to even: a source 241
    // rows high gives 240 converted rows, so row 239 is redone.
    const int32_t last = converted.height() - 1;
    std::vector<uint8_t> rows(3 * static_cast<size_t>(in.pitch()));
    std::vector<uint8_t> out(3 * static_cast<size_t>(converted.pitch()));
    for (int i = 0; i < 3; ++i) std::memcpy(rows.data() + i * in.pitch(), in.Row(last), in.pitch());
    if (SDL_ConvertPixels(converted.width(), 3, in_format, rows.data(), in.pitch(), out_format,
                          out.data(), converted.pitch()) != 0) {
      return false;
    }
    std::memcpy(converted.Row(last), out.data(), converted.pitch());
    return true;
  }

  // A YUV source reaches an RGB destination converted first into the destination's layout.
  static Rect ConvertAndStretch(PixelBuffer& out, const Rect& to, const PixelBuffer& in,
                                const Rect& from, const Rect& clip) {
    const uint32_t in_format = SdlFormatOf(in.layout()), out_format = SdlFormatOf(out.layout());
    if (in_format == 0 || out_format == 0) return Rect{};
    PixelBuffer converted;
    // YUV formats share colour samples between neighbouring pixels, so an odd last column or row
    // is dropped: 321 by 241 becomes 320 by 240.
    if (!converted.Reset(in.width() & ~1, in.height() & ~1, out.layout())) return Rect{};
    if (SDL_ConvertPixels(converted.width(), converted.height(), in_format, in.data(), in.pitch(),
                          out_format, converted.data(), converted.pitch()) != 0) {
      return Rect{};
    }
    // YV12 is planar, so it has no packed rows to redo.
    if (in.layout().fourcc != kFourCcYV12 &&
        !ConvertLastPackedRow(in, in_format, converted, out_format)) {
      return Rect{};
    }
    // The conversion does not change the scale, so `from` still fits in source coordinates.
    return StretchCopy(out, to, converted, from, clip);
  }

  MemoryDirectDrawDevice& device_;
  Kind kind_;
  PixelBuffer own_;
  // locked_ lasts from Lock() to Unlock(), lost_ until Restore(), and shown_ changes only through
  // UpdateOverlay().
  bool locked_ = false, lost_ = false, shown_ = false;
  Rect source_, destination_;
  uint32_t key_ = 0;
  MemoryClipper* clipper_ = nullptr;
};

class MemoryDirectDrawObject final : public DirectDraw {
 public:
  explicit MemoryDirectDrawObject(MemoryDirectDrawDevice& device) : device_(device) {
    ++device_.counts_.objects_created;
    ++device_.counts_.live_objects;
  }

  HResult SetCooperativeLevel(Window*, uint32_t flags) override {
    if (device_.machine_.cooperative_level_refused) return DDERR_GENERIC;
    exclusive_ = (flags & DDSCL_EXCLUSIVE) != 0;
    return DD_OK;
  }

  HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits) override {
    // The mode can be changed only after SetCooperativeLevel() has accepted the exclusive flag.
    if (!exclusive_) return DDERR_GENERIC;
    if (!device_.host_.SetMode(static_cast<int32_t>(width), static_cast<int32_t>(height), bits)) {
      return DDERR_INVALIDMODE;
    }
    // Set only on success, so that Release() does not restore a mode this object never changed.
    mode_changed_ = true;
    return DD_OK;
  }

  // Checks the request against what the machine can do, then makes the surface. The output is null
  // on each failure after the pointer checks.
  HResult CreateSurface(const DDSurfaceDesc* description, DirectDrawSurface** surface) override {
    if (description == nullptr || surface == nullptr) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    const DirectDrawMachine& machine = device_.machine_;
    const uint32_t caps = description->caps;
    // A primary takes its size and format from the screen, so those fields of the description are
    // not read.
    if (caps & DDSCAPS_PRIMARYSURFACE) {
      if (machine.primary_refused || device_.host_.Screen() == nullptr) return DDERR_GENERIC;
      ++device_.counts_.primaries_created;
      *surface = new MemorySurface(device_, MemorySurface::Kind::kPrimary);
      return DD_OK;
    }
    const PixelBuffer* screen = device_.host_.Screen();
    if (screen == nullptr || !(description->flags & DDSD_WIDTH) ||
        !(description->flags & DDSD_HEIGHT)) {
      return DDERR_INVALIDPARAMS;
    }
    // Without a pixel format the surface gets the screen's layout. A format that is given must be
    // one of the YUV codes; an RGB one is refused even if it matches the screen.
    PixelLayout layout = screen->layout();
    if (description->flags & DDSD_PIXELFORMAT) {
      const DDPixelFormat& format = description->pixel_format;
      if (!(format.flags & DDPF_FOURCC) || !IsYuv(format.fourcc)) return DDERR_UNSUPPORTED;
      // YV12 averages 12 bits a pixel: 8 of brightness and 2 for each quarter-size colour plane.
      // The packed formats take 16.
      layout = PixelLayout{format.fourcc == kFourCcYV12 ? 12u : 16u, 0, 0, 0, 0, format.fourcc};
    }
    const bool yuv = layout.fourcc != 0;
    MemorySurface::Kind kind;
    // Overlay is tested first, so it wins when a caller asks for both kinds.
    if (caps & DDSCAPS_OVERLAY) {
      if (!machine.overlays || !yuv) return DDERR_UNSUPPORTED;
      kind = MemorySurface::Kind::kOverlay;
    } else if (caps & DDSCAPS_OFFSCREENPLAIN) {
      if (yuv && !machine.yuv_offscreen) return DDERR_UNSUPPORTED;
      // Only RGB surfaces that ask for video memory are refused here; the same request without
      // that flag can still succeed.
      if ((caps & DDSCAPS_VIDEOMEMORY) && !yuv && !machine.video_memory)
        return DDERR_OUTOFVIDEOMEMORY;
      kind = MemorySurface::Kind::kOffscreen;
    } else {
      return DDERR_INVALIDPARAMS;
    }
    if (layout.bits == 8 && !yuv) layout = PixelLayout{8, 0, 0, 0, 0, 0};
    auto* made = new MemorySurface(device_, kind);
    // The surface is already counted, and listed if it is an overlay, so on failure Release() has
    // to undo both.
    if (!made->own().Reset(static_cast<int32_t>(description->width),
                           static_cast<int32_t>(description->height), layout, 16)) {
      made->Release();
      return DDERR_OUTOFVIDEOMEMORY;
    }
    *surface = made;
    return DD_OK;
  }

  HResult GetCaps(DDCaps* driver_caps, DDCaps* emulation_caps) override {
    // Only the effects field is written; the caller's other fields keep their values.
    if (driver_caps != nullptr) driver_caps->fx_caps = device_.machine_.fx_caps;
    if (emulation_caps != nullptr) emulation_caps->fx_caps = 0;
    return DD_OK;
  }

  HResult CreateClipper(uint32_t, DirectDrawClipper** clipper) override {
    if (clipper == nullptr) return DDERR_INVALIDPARAMS;
    *clipper = new MemoryClipper(device_);
    return DD_OK;
  }

  // Letting go of an object that changed the display mode gives the desktop its mode back.
  void Release() override {
    if (mode_changed_) device_.host_.RestoreMode();
    delete this;
  }

 private:
  ~MemoryDirectDrawObject() override { --device_.counts_.live_objects; }
  MemoryDirectDrawDevice& device_;
  bool exclusive_ = false, mode_changed_ = false;
};

// The caller owns the new object and gives it up with Release().
HResult MemoryDirectDrawDevice::Create(DirectDraw** object) {
  *object = new MemoryDirectDrawObject(*this);
  return DD_OK;
}

// The views copy the rectangles but point at the surfaces' own pixels, so they are good only until
// an overlay is released.
std::vector<OverlayView> MemoryDirectDrawDevice::VisibleOverlays() const {
  std::vector<OverlayView> views;
  for (const MemorySurface* overlay : overlays_) {
    if (overlay->shown()) views.push_back(overlay->View());
  }
  return views;
}

}  // namespace vexa::platform
