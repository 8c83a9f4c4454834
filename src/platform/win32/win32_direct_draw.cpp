// DirectDraw from the system's DDRAW.DLL, loaded at run time: its version 1 interfaces behind
// ours.
#include <cstring>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_media.h"
#include "platform/win32/win32_window.h"

#include <ddraw.h>

namespace vexa::platform::win32 {

namespace {

using SystemCreate = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);
// The system's own entry point, stored by FindDirectDrawCreate and called by Create. It is null
// until a lookup succeeds, and the library it came from has to stay loaded while it is used.
SystemCreate g_create = nullptr;

HWND WindowHandle(Window* window) {
  return window != nullptr ? static_cast<Win32Window*>(window)->handle() : nullptr;
}

RECT SystemRect(const Rect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

// The system's record keeps the bit count and masks in unions with the fields of other kinds of
// format. The RGB members are copied whatever the kind, so a reader has to consult flags before
// trusting the masks.
DDPixelFormat OurFormat(const DDPIXELFORMAT& f) {
  DDPixelFormat format;
  format.flags = f.dwFlags;
  format.fourcc = f.dwFourCC;
  format.rgb_bit_count = f.dwRGBBitCount;
  format.red_mask = f.dwRBitMask;
  format.green_mask = f.dwGBitMask;
  format.blue_mask = f.dwBBitMask;
  format.alpha_mask = f.dwRGBAlphaBitMask;
  return format;
}

DDPIXELFORMAT SystemFormat(const DDPixelFormat& f) {
  DDPIXELFORMAT format{};
  // DirectDraw checks dwSize to recognise a record, so each system record in this unit is zeroed
  // and given its size before a call.
  format.dwSize = sizeof(format);
  format.dwFlags = f.flags;
  format.dwFourCC = f.fourcc;
  format.dwRGBBitCount = f.rgb_bit_count;
  format.dwRBitMask = f.red_mask;
  format.dwGBitMask = f.green_mask;
  format.dwBBitMask = f.blue_mask;
  format.dwRGBAlphaBitMask = f.alpha_mask;
  return format;
}

// Holds one reference to a system clipper. Instances come from CreateClipper with new and end in
// Release, so they must not live on the stack or be deleted by a caller.
class SystemClipper final : public DirectDrawClipper {
 public:
  explicit SystemClipper(IDirectDrawClipper* clipper) : clipper_(clipper) {}
  HResult SetHWnd(uint32_t flags, Window* window) override {
    return clipper_->SetHWnd(flags, WindowHandle(window));
  }
  void Release() override {
    // The wrapper goes with the first Release, whatever count the system object has left, so one
    // wrapper stands for exactly one reference and its pointer is dead afterwards.
    clipper_->Release();
    delete this;
  }
  IDirectDrawClipper* system() const { return clipper_; }

 private:
  IDirectDrawClipper* clipper_;
};

// Wraps one system surface under the same ownership rule as the clipper: made by CreateSurface,
// gone after Release. Results pass through as the system's own codes, so a caller can see a lost
// surface and call Restore.
class SystemSurface final : public DirectDrawSurface {
 public:
  explicit SystemSurface(IDirectDrawSurface* surface) : surface_(surface) {}

  HResult Lock(DDSurfaceDesc* description, uint32_t flags) override {
    if (description == nullptr) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof(locked);
    // The null rectangle locks the whole surface. If the lock fails, the caller's description is
    // left untouched.
    const HRESULT result = surface_->Lock(nullptr, &locked, flags, nullptr);
    if (result != DD_OK) return result;
    description->flags = locked.dwFlags;
    description->width = locked.dwWidth;
    description->height = locked.dwHeight;
    // The pitch is the distance in bytes between rows and can exceed the visible width: a
    // 638-pixel row at 16 bits holds 1276 bytes, but the pitch may be 1280. Step rows by pitch,
    // not by width.
    description->pitch = locked.lPitch;
    description->surface = locked.lpSurface;
    description->caps = locked.ddsCaps.dwCaps;
    description->pixel_format = OurFormat(locked.ddpfPixelFormat);
    return DD_OK;
  }
  HResult Unlock(void* pointer) override { return surface_->Unlock(pointer); }
  HResult Restore() override { return surface_->Restore(); }

  HResult Blt(const Rect* destination, DirectDrawSurface* source, const Rect* source_area,
              uint32_t flags, const DDBltFx* effects) override {
    RECT to{}, from{};
    // A null rectangle means the whole surface and has to reach the system as null; the zeroed
    // local would be an empty rectangle instead. The locals exist so that there is something to
    // point at when one is given.
    if (destination != nullptr) to = SystemRect(*destination);
    if (source_area != nullptr) from = SystemRect(*source_area);
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    // The fill colour is the only effect carried across; flags that rely on other members of the
    // system's record would find them zero.
    if (effects != nullptr) fx.dwFillColor = effects->fill_colour;
    return surface_->Blt(destination != nullptr ? &to : nullptr, SystemOf(source),
                         source_area != nullptr ? &from : nullptr, flags,
                         effects != nullptr ? &fx : nullptr);
  }

  HResult UpdateOverlay(const Rect* source_area, DirectDrawSurface* destination,
                        const Rect* destination_area, uint32_t flags,
                        const DDOverlayFx* effects) override {
    RECT from{}, to{};
    if (source_area != nullptr) from = SystemRect(*source_area);
    if (destination_area != nullptr) to = SystemRect(*destination_area);
    DDOVERLAYFX fx{};
    fx.dwSize = sizeof(fx);
    // Only the destination colour key is carried. It is a range from low to high, so a single key
    // colour needs both set to the same value.
    if (effects != nullptr) {
      fx.dckDestColorkey.dwColorSpaceLowValue = effects->dest_colour_key.low;
      fx.dckDestColorkey.dwColorSpaceHighValue = effects->dest_colour_key.high;
    }
    return surface_->UpdateOverlay(source_area != nullptr ? &from : nullptr, SystemOf(destination),
                                   destination_area != nullptr ? &to : nullptr, flags,
                                   effects != nullptr ? &fx : nullptr);
  }

  HResult SetClipper(DirectDrawClipper* clipper) override {
    // A null clipper detaches the current one. Any other has to be a SystemClipper, since the cast
    // is not checked.
    return surface_->SetClipper(clipper != nullptr ? static_cast<SystemClipper*>(clipper)->system()
                                                   : nullptr);
  }

  HResult GetPixelFormat(DDPixelFormat* format) override {
    if (format == nullptr) return DDERR_INVALIDPARAMS;
    DDPIXELFORMAT system{};
    system.dwSize = sizeof(system);
    const HRESULT result = surface_->GetPixelFormat(&system);
    if (result == DD_OK) *format = OurFormat(system);
    return result;
  }

  void Release() override {
    surface_->Release();
    delete this;
  }

 private:
  // Unwraps a surface for use as a source or overlay target. Null stays null, which a colour fill
  // relies on because it has no source; any other pointer has to be a SystemSurface from this
  // backend.
  static IDirectDrawSurface* SystemOf(DirectDrawSurface* surface) {
    return surface != nullptr ? static_cast<SystemSurface*>(surface)->surface_ : nullptr;
  }
  IDirectDrawSurface* surface_;
};

class SystemDirectDraw final : public DirectDraw {
 public:
  explicit SystemDirectDraw(IDirectDraw* object) : object_(object) {}

  HResult SetCooperativeLevel(Window* window, uint32_t flags) override {
    return object_->SetCooperativeLevel(WindowHandle(window), flags);
  }
  HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits) override {
    return object_->SetDisplayMode(width, height, bits);
  }

  HResult CreateSurface(const DDSurfaceDesc* description, DirectDrawSurface** surface) override {
    if (description == nullptr || surface == nullptr) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    DDSURFACEDESC system{};
    system.dwSize = sizeof(system);
    // The flags tell the system which members to read, so width and height can be copied
    // unconditionally and are ignored unless flagged. The description's pitch and surface pointer
    // are not passed on.
    system.dwFlags = description->flags;
    system.dwWidth = description->width;
    system.dwHeight = description->height;
    system.ddsCaps.dwCaps = description->caps;
    if (description->flags & DDSD_PIXELFORMAT) {
      system.ddpfPixelFormat = SystemFormat(description->pixel_format);
    }
    IDirectDrawSurface* made = nullptr;
    const HRESULT result = object_->CreateSurface(&system, &made, nullptr);
    // A success code without an object is turned into DDERR_GENERIC, so DD_OK always comes with a
    // usable surface; a real error code is returned unchanged.
    if (result != DD_OK || made == nullptr) return result != DD_OK ? result : DDERR_GENERIC;
    *surface = new SystemSurface(made);
    return DD_OK;
  }

  // The effects capabilities are all that is asked of the driver; the DirectX 3 form of the
  // record is one every version of the library takes.
  HResult GetCaps(DDCaps* driver_caps, DDCaps* emulation_caps) override {
    DDCAPS_DX3 driver{}, emulation{};
    // The size tells the library which form of the record it is filling, which is why the casts to
    // DDCAPS below only satisfy the parameter type. A caller's null is passed on as null, and that
    // side is not queried.
    driver.dwSize = emulation.dwSize = sizeof(DDCAPS_DX3);
    const HRESULT result = object_->GetCaps(
        driver_caps != nullptr ? reinterpret_cast<DDCAPS*>(&driver) : nullptr,
        emulation_caps != nullptr ? reinterpret_cast<DDCAPS*>(&emulation) : nullptr);
    if (result != DD_OK) return result;
    if (driver_caps != nullptr) driver_caps->fx_caps = driver.dwFXCaps;
    if (emulation_caps != nullptr) emulation_caps->fx_caps = emulation.dwFXCaps;
    return DD_OK;
  }

  HResult CreateClipper(uint32_t flags, DirectDrawClipper** clipper) override {
    if (clipper == nullptr) return DDERR_INVALIDPARAMS;
    *clipper = nullptr;
    IDirectDrawClipper* made = nullptr;
    const HRESULT result = object_->CreateClipper(flags, &made, nullptr);
    if (result != DD_OK || made == nullptr) return result != DD_OK ? result : DDERR_GENERIC;
    *clipper = new SystemClipper(made);
    return DD_OK;
  }

  void Release() override {
    object_->Release();
    delete this;
  }

 private:
  IDirectDraw* object_;
};

// This is the function callers receive from FindDirectDrawCreate. It calls the system's entry
// point through g_create and wraps the result, so the caller never holds a raw system interface;
// on any failure after the null check, *object is null.
HResult Create(void* guid, DirectDraw** object, void* outer) {
  if (object == nullptr) return DDERR_INVALIDPARAMS;
  *object = nullptr;
  if (g_create == nullptr) return DDERR_GENERIC;
  IDirectDraw* made = nullptr;
  const HRESULT result = g_create(static_cast<GUID*>(guid), &made, static_cast<IUnknown*>(outer));
  if (result != DD_OK || made == nullptr) return result != DD_OK ? result : DDERR_GENERIC;
  *object = new SystemDirectDraw(made);
  return DD_OK;
}

class SystemLibraries final : public Libraries {
 public:
  uintptr_t LoadLibrary(const char* name) override {
    // A library that cannot be loaded gives 0, the value that FindDirectDrawCreate and FreeLibrary
    // both check for.
    return reinterpret_cast<uintptr_t>(LoadQuietly(name));
  }

  // Our callers take DirectDrawCreate in our own form; the system's stands behind it.
  DirectDrawCreateFunction FindDirectDrawCreate(uintptr_t library, const char* name) override {
    // The result has one fixed signature, so any name but this one is refused rather than returned
    // under the wrong type.
    if (library == 0 || name == nullptr || std::strcmp(name, "DirectDrawCreate") != 0) {
      return nullptr;
    }
    FARPROC found = ::GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    if (found == nullptr) return nullptr;
    // Going through void* avoids compiler warnings about a cast between unlike function types.
    // This has to be stored before Create is handed out, as Create fails while it is null.
    g_create = reinterpret_cast<SystemCreate>(reinterpret_cast<void*>(found));
    return &Create;
  }

  void FreeLibrary(uintptr_t library) override {
    if (library != 0) ::FreeLibrary(reinterpret_cast<HMODULE>(library));
  }
};

}  // namespace

Libraries& DirectDrawLibrariesInstance() {
  static SystemLibraries libraries;
  return libraries;
}

}  // namespace vexa::platform::win32
