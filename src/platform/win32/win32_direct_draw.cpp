// DirectDraw on Windows: not reached yet, so the display takes the DIB section.
#include "platform/win32/win32_backend.h"

namespace vexa::platform::win32 {

namespace {

class Win32DirectDrawLibraries final : public Libraries {
 public:
  uintptr_t LoadLibrary(const char*) override { return 0; }
  DirectDrawCreateFunction FindDirectDrawCreate(uintptr_t, const char*) override { return nullptr; }
  void FreeLibrary(uintptr_t) override {}
};

}  // namespace

Libraries& DirectDrawLibrariesInstance() {
  static Win32DirectDrawLibraries libraries;
  return libraries;
}

}  // namespace vexa::platform::win32
