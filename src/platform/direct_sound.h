// The DirectSound service: a sound object on the default output with a primary buffer and
// looping secondary buffers that are written in place behind a moving play cursor. The object
// comes from the function "DirectSoundCreate" of the library "DSOUND.DLL".
#pragma once

#include <cstdint>

#include "platform/wave_format.h"

namespace vexa::platform {

using DsResult = int32_t;
inline constexpr DsResult kDsOk = 0;
inline constexpr DsResult kDsErrGeneric = static_cast<DsResult>(0x80004005);
inline constexpr DsResult kDsErrInvalidParam = static_cast<DsResult>(0x80070057);
inline constexpr DsResult kDsErrBadFormat = static_cast<DsResult>(0x88780064);
inline constexpr DsResult kDsErrBufferLost = static_cast<DsResult>(0x88780096);
inline constexpr DsResult kDsErrNoDriver = static_cast<DsResult>(0x88780078);

inline constexpr uint32_t kDsSclPriority = 2;

// Buffer capabilities.
inline constexpr uint32_t kDsbCapsPrimaryBuffer = 0x00000001;
inline constexpr uint32_t kDsbCapsCtrlFrequency = 0x00000020;
inline constexpr uint32_t kDsbCapsCtrlPan = 0x00000040;
inline constexpr uint32_t kDsbCapsCtrlVolume = 0x00000080;
inline constexpr uint32_t kDsbCapsGlobalFocus = 0x00008000;
inline constexpr uint32_t kDsbCapsGetCurrentPosition2 = 0x00010000;

inline constexpr uint32_t kDsbPlayLooping = 0x1;
inline constexpr uint32_t kDsbStatusPlaying = 0x1;
inline constexpr uint32_t kDsbStatusBufferLost = 0x2;
inline constexpr uint32_t kDsbStatusLooping = 0x4;
inline constexpr uint32_t kDsbLockEntireBuffer = 0x2;

// Volume and pan in hundredths of a decibel.
inline constexpr int32_t kDsVolumeMin = -10000;
inline constexpr int32_t kDsPanLeft = -10000, kDsPanRight = 10000;

struct SoundBufferDesc {
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;            // 0 for the primary buffer
  const WaveFormat* format = nullptr;  // null for the primary buffer
};

class DirectSoundBuffer {
 public:
  // Primary buffer only: the format the output mixes to.
  virtual DsResult SetFormat(const WaveFormat& format) = 0;
  virtual DsResult Play(uint32_t flags) = 0;
  // Keeps the play position.
  virtual DsResult Stop() = 0;
  // The play cursor, and the write cursor ahead of it from which on writing is safe.
  virtual DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual DsResult GetStatus(uint32_t* status) = 0;
  virtual DsResult SetCurrentPosition(uint32_t position) = 0;
  // Locks bytes from offset on, in two parts when they wrap past the end of the buffer.
  virtual DsResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                        void** part2, uint32_t* bytes2, uint32_t flags) = 0;
  virtual DsResult Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
  // Gives a lost buffer its memory back (its contents are undefined).
  virtual DsResult Restore() = 0;
  virtual DsResult SetFrequency(uint32_t frequency) = 0;
  virtual DsResult SetPan(int32_t pan) = 0;
  virtual DsResult SetVolume(int32_t volume) = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~DirectSoundBuffer() = default;
};

class DirectSound {
 public:
  virtual DsResult SetCooperativeLevel(void* window, uint32_t level) = 0;
  virtual DsResult CreateSoundBuffer(const SoundBufferDesc& desc, DirectSoundBuffer** buffer) = 0;
  // Releases the object; its buffers must have been released before.
  virtual uint32_t Release() = 0;

 protected:
  ~DirectSound() = default;
};

// The exported "DirectSoundCreate": device null for the default output, outer null.
using DirectSoundCreateFn = DsResult (*)(const void* device, DirectSound** object, void* outer);

// The run-time loading of DSOUND.DLL, which may be missing, and of what it exports.
class SoundLibraries {
 public:
  virtual ~SoundLibraries() = default;
  // Null when there is no such library. A library stays loaded for the process.
  virtual void* LoadLibrary(const char* name) = 0;
  // Null when the library exports no such function.
  virtual void* GetProcAddress(void* library, const char* name) = 0;
};

}  // namespace vexa::platform
