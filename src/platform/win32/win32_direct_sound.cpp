// DirectSound on Windows: not reached yet, so the player plays without sound.
#include "platform/win32/win32_backend.h"

namespace vexa::platform::win32 {

namespace {

class Win32SoundLibraries final : public SoundLibraries {
 public:
  void* LoadLibrary(const char*) override { return nullptr; }
  void* GetProcAddress(void*, const char*) override { return nullptr; }
};

}  // namespace

SoundLibraries& SoundLibrariesInstance() {
  static Win32SoundLibraries libraries;
  return libraries;
}

}  // namespace vexa::platform::win32
