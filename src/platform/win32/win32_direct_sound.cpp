// DirectSound from the system's DSOUND.DLL, loaded at run time, behind our interfaces.
#include <cstring>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_media.h"

#include <dsound.h>

namespace vexa::platform::win32 {

namespace {

using SystemCreate = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
// The system's own entry point, stored by GetProcAddress below and null until that lookup
// succeeds. Create depends on it, so the library has to remain loaded.
SystemCreate g_create = nullptr;

// Owns one reference to a system buffer and passes calls straight through, results included.
// Release deletes the wrapper, so the pointer must not be used after it.
class SystemSoundBuffer final : public DirectSoundBuffer {
 public:
  explicit SystemSoundBuffer(IDirectSoundBuffer* buffer) : buffer_(buffer) {}

  DsResult SetFormat(const WaveFormat& format) override {
    const WAVEFORMATEX system = SystemWaveFormat(format);
    return buffer_->SetFormat(&system);
  }
  // The two zeros are a reserved argument and the priority; only the flags, such as looping, are
  // the caller's choice.
  DsResult Play(uint32_t flags) override { return buffer_->Play(0, 0, flags); }
  DsResult Stop() override { return buffer_->Stop(); }
  DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    // The system wants DWORD pointers, a different type from uint32_t, hence the locals. Either
    // output may be null, and both are written even when the call fails.
    DWORD p = 0, w = 0;
    const HRESULT result = buffer_->GetCurrentPosition(&p, &w);
    if (play != nullptr) *play = p;
    if (write != nullptr) *write = w;
    return result;
  }
  DsResult GetStatus(uint32_t* status) override {
    DWORD s = 0;
    const HRESULT result = buffer_->GetStatus(&s);
    if (status != nullptr) *status = s;
    return result;
  }
  DsResult SetCurrentPosition(uint32_t position) override {
    return buffer_->SetCurrentPosition(position);
  }
  DsResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                uint32_t* bytes2, uint32_t flags) override {
    DWORD n1 = 0, n2 = 0;
    // The buffer is a ring, so a range past its end comes back in two parts: in a buffer of 1000
    // bytes, locking 300 from offset 900 gives 100 bytes in part1 and 200 from the start in part2.
    // Both parts go back through Unlock.
    const HRESULT result = buffer_->Lock(offset, bytes, part1, &n1, part2, &n2, flags);
    if (bytes1 != nullptr) *bytes1 = n1;
    if (bytes2 != nullptr) *bytes2 = n2;
    return result;
  }
  DsResult Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override {
    return buffer_->Unlock(part1, bytes1, part2, bytes2);
  }
  DsResult Restore() override { return buffer_->Restore(); }
  DsResult SetFrequency(uint32_t frequency) override { return buffer_->SetFrequency(frequency); }
  DsResult SetPan(int32_t pan) override { return buffer_->SetPan(pan); }
  DsResult SetVolume(int32_t volume) override { return buffer_->SetVolume(volume); }
  uint32_t Release() override {
    // The count is read before the wrapper is deleted and may be above zero if the system object
    // has other references; the wrapper is gone either way.
    const ULONG left = buffer_->Release();
    delete this;
    return left;
  }

 private:
  IDirectSoundBuffer* buffer_;
};

class SystemDirectSound final : public DirectSound {
 public:
  explicit SystemDirectSound(IDirectSound* object) : object_(object) {}

  DsResult SetCooperativeLevel(void* window, uint32_t level) override {
    // Here the window is a raw HWND passed as void*, not one of our Window objects as in
    // DirectDraw; the cast cannot catch a mix-up.
    return object_->SetCooperativeLevel(static_cast<HWND>(window), level);
  }
  DsResult CreateSoundBuffer(const SoundBufferDesc& desc, DirectSoundBuffer** buffer) override {
    if (buffer == nullptr) return kDsErrInvalidParam;
    *buffer = nullptr;
    WAVEFORMATEX format{};
    if (desc.format != nullptr) format = SystemWaveFormat(*desc.format);
    DSBUFFERDESC system{};
    system.dwSize = sizeof(system);
    system.dwFlags = desc.flags;
    system.dwBufferBytes = desc.bufferBytes;
    // A primary buffer has to be described with a null format pointer, not a zeroed format; its
    // format is set later through SetFormat.
    system.lpwfxFormat = desc.format != nullptr ? &format : nullptr;
    IDirectSoundBuffer* made = nullptr;
    const HRESULT result = object_->CreateSoundBuffer(&system, &made, nullptr);
    // Success without an object becomes a generic error, so kDsOk guarantees that *buffer is set.
    if (result != DS_OK || made == nullptr) return result != DS_OK ? result : kDsErrGeneric;
    *buffer = new SystemSoundBuffer(made);
    return kDsOk;
  }
  uint32_t Release() override {
    const ULONG left = object_->Release();
    delete this;
    return left;
  }

 private:
  IDirectSound* object_;
};

// Has to keep the signature of DirectSoundCreate in our form, because callers reach it through an
// untyped pointer and the compiler cannot check the match.
DsResult Create(const void* device, DirectSound** object, void* outer) {
  if (object == nullptr) return kDsErrInvalidParam;
  *object = nullptr;
  if (g_create == nullptr) return kDsErrNoDriver;
  IDirectSound* made = nullptr;
  const HRESULT result =
      g_create(static_cast<LPCGUID>(device), &made, static_cast<LPUNKNOWN>(outer));
  if (result != DS_OK || made == nullptr) return result != DS_OK ? result : kDsErrGeneric;
  *object = new SystemDirectSound(made);
  return kDsOk;
}

class SystemSoundLibraries final : public SoundLibraries {
 public:
  void* LoadLibrary(const char* name) override { return LoadQuietly(name); }

  // Our callers take DirectSoundCreate in our own form; the system's stands behind it.
  void* GetProcAddress(void* library, const char* name) override {
    // Any other name gives null, even if the library exports it, because only this function has a
    // wrapper.
    if (library == nullptr || name == nullptr || std::strcmp(name, "DirectSoundCreate") != 0) {
      return nullptr;
    }
    FARPROC found = ::GetProcAddress(static_cast<HMODULE>(library), name);
    if (found == nullptr) return nullptr;
    g_create = reinterpret_cast<SystemCreate>(reinterpret_cast<void*>(found));
    return reinterpret_cast<void*>(&Create);
  }
};

}  // namespace

SoundLibraries& SoundLibrariesInstance() {
  static SystemSoundLibraries libraries;
  return libraries;
}

}  // namespace vexa::platform::win32
