// waveOut on Windows: not reached yet, so no output opens.
#include "platform/win32/win32_backend.h"

namespace vexa::platform::win32 {

namespace {

class Win32WaveOut final : public WaveOut {
 public:
  WaveOutDevice* Open(const WaveFormat&) override { return nullptr; }
};

}  // namespace

WaveOut& WaveOutInstance() {
  static Win32WaveOut waveOut;
  return waveOut;
}

}  // namespace vexa::platform::win32
