// DirectDraw over a screen held in memory, shared by both backends: the primary surface is
// the screen, other surfaces are memory, and overlays are records of where they show. What the
// machine can do is a set of capabilities the backend fills (honestly on SDL, as a test asks
// on the simulation).
#pragma once

#include <cstring>
#include <vector>

#include "platform/direct_draw.h"
#include "platform/pixel_buffer.h"
#include "platform/screen_host.h"

namespace vexa::platform {

class MemorySurface;

struct DirectDrawMachine {
  bool library_present = false;
  bool create_entry_present = true;  // the library exports its creation function
  uint32_t fx_caps = 0;
  bool overlays = false;       // YUV overlay surfaces
  bool yuv_offscreen = false;  // YUV off-screen surfaces
  bool video_memory = true;    // RGB off-screen surfaces in video memory
  bool primary_lockable = true;
  bool cooperative_level_refused = false;
  bool primary_refused = false;
  int lose_next_locks = 0;  // so many following locks find their surface lost
};

// One overlay as it is shown: its pixels and where on the screen, keyed by which colour.
struct OverlayView {
  const PixelBuffer* pixels;
  Rect source, destination;
  uint32_t key;
};

// What a test may count.
struct DirectDrawCounts {
  int library_loads = 0;
  int objects_created = 0;
  int primaries_created = 0;
  int live_objects = 0;
  int live_surfaces = 0;
  int live_clippers = 0;
  int restores = 0;
  int primary_unlocks = 0;
};

class MemoryDirectDrawDevice {
 public:
  explicit MemoryDirectDrawDevice(ScreenHost& host) : host_(host) {}
  DirectDrawMachine& machine() { return machine_; }
  DirectDrawCounts& counts() { return counts_; }
  Libraries& libraries() { return libraries_; }
  // The overlays now shown, oldest first.
  std::vector<OverlayView> VisibleOverlays() const;
  // Creates a DirectDraw object on this device (the library's creation function).
  HResult Create(DirectDraw** object);
  void Reset() {
    machine_ = DirectDrawMachine{};
    counts_ = DirectDrawCounts{};
  }

 private:
  friend class MemoryDirectDrawObject;
  friend class MemorySurface;
  friend class MemoryClipper;
  class DeviceLibraries final : public Libraries {
   public:
    explicit DeviceLibraries(MemoryDirectDrawDevice& device) : device_(device) {}
    uintptr_t LoadLibrary(const char* name) override;
    DirectDrawCreateFunction FindDirectDrawCreate(uintptr_t library, const char* name) override;
    void FreeLibrary(uintptr_t) override {}

   private:
    MemoryDirectDrawDevice& device_;
  };

  ScreenHost& host_;
  DirectDrawMachine machine_;
  DirectDrawCounts counts_;
  DeviceLibraries libraries_{*this};
  std::vector<MemorySurface*> overlays_;
};

// The device whose object the library's creation function makes: set by the backend whose
// library was loaded.
void SetCreatingDevice(MemoryDirectDrawDevice* device);

}  // namespace vexa::platform
