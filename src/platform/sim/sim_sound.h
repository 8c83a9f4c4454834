// Simulated sound output: waveOut devices and DirectSound objects and buffers that play as the
// virtual clock runs, with faults a test chooses and a sink that hears what was played.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/direct_sound.h"
#include "platform/wave_out.h"
#include "platform/wave_queue.h"
#include "platform/window_walk.h"

namespace vexa::platform::sim {

class SimSound;

// Hears count bytes of one stream (a waveOut device or a secondary buffer), the first of them
// played at the given time on the virtual clock.
using SoundSink = void (*)(void* context, const void* stream, const uint8_t* bytes, uint32_t count,
                           uint64_t microseconds, uint32_t bytesPerSecond);

class SimWaveOutDevice final : public WaveOutDevice {
 public:
  bool PrepareHeader(WaveHeader* header) override;
  bool UnprepareHeader(WaveHeader* header) override;
  bool Write(WaveHeader* header) override;
  bool Pause() override;
  bool Restart() override;
  bool Reset() override;
  bool SetVolume(uint32_t levels) override;
  bool Close() override;

  bool open = false;
  WaveFormat format;
  uint32_t volume = 0xFFFFFFFF;
  bool paused = false;
  uint32_t writes = 0;  // headers written since the device was opened

 private:
  friend class SimSound;
  void Play(uint64_t elapsedUs, uint64_t startUs);

  SimSound* owner_ = nullptr;
  WaveQueue queue_;
  uint64_t owed_ = 0;  // frame-microseconds not yet played as whole frames
};

class SimSoundBuffer final : public DirectSoundBuffer {
 public:
  DsResult SetFormat(const WaveFormat& format) override;
  DsResult Play(uint32_t flags) override;
  DsResult Stop() override;
  DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  DsResult GetStatus(uint32_t* status) override;
  DsResult SetCurrentPosition(uint32_t position) override;
  DsResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                uint32_t* bytes2, uint32_t flags) override;
  DsResult Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override;
  DsResult Restore() override;
  DsResult SetFrequency(uint32_t frequency) override;
  DsResult SetPan(int32_t pan) override;
  DsResult SetVolume(int32_t volume) override;
  uint32_t Release() override;

  bool used = false;
  bool primary = false;
  uint32_t flags = 0;
  WaveFormat format;
  std::vector<uint8_t> memory;
  uint32_t frequency = 0;
  int32_t pan = 0, volume = 0;
  bool playing = false, looping = false;
  bool lost = false;
  uint32_t position = 0;  // the play cursor
  uint32_t plays = 0;     // Play calls

 private:
  friend class SimSound;
  friend class SimDirectSound;
  void Advance(uint64_t elapsedUs, uint64_t startUs);

  SimSound* owner_ = nullptr;
  uint64_t owed_ = 0;
};

class SimDirectSound final : public DirectSound {
 public:
  DsResult SetCooperativeLevel(void* window, uint32_t level) override;
  DsResult CreateSoundBuffer(const SoundBufferDesc& desc, DirectSoundBuffer** buffer) override;
  uint32_t Release() override;

  bool used = false;
  void* window = nullptr;
  uint32_t level = 0;
  SimSoundBuffer primaryBuffer;

 private:
  friend class SimSound;
  SimSound* owner_ = nullptr;
};

class SimSound final : public WaveOut, public SoundLibraries, public WindowWalk {
 public:
  static constexpr uint32_t kDevices = 8;
  static constexpr uint32_t kBuffers = 8;
  static constexpr uint32_t kObjects = 4;

  SimSound();
  WaveOutDevice* Open(const WaveFormat& format) override;
  void* LoadLibrary(const char* name) override;
  void* GetProcAddress(void* library, const char* name) override;
  uint32_t TopLevelWindows(TopLevelWindow* windows, uint32_t capacity) override;
  void* ActiveWindow() override;

  // Faults.
  void SetDirectSoundPresent(bool present);  // whether DSOUND.DLL is there
  void FailDirectSoundCreate(bool fail);
  void RefuseCooperativeLevel(bool refuse);
  void RefuseRate(uint32_t rate);  // devices and buffers of this rate are refused; 0 for none
  void LoseBuffersOnce();          // every secondary buffer is lost until it is restored
  void SetStalled(bool stalled);   // nothing plays: headers stay queued and cursors stand
  // The desktop's top-level windows of this process, front first, and the active window.
  void SetWindows(std::vector<TopLevelWindow> windows, void* active);

  void SetSink(SoundSink sink, void* context);
  // Back to no devices in use, no faults and no sink (for a test's start).
  void Reset();

  // Inspection, under the lock the devices also take.
  std::mutex& mutex() { return mutex_; }
  SimWaveOutDevice& device(uint32_t i) { return devices_[i]; }
  SimSoundBuffer& buffer(uint32_t i) { return buffers_[i]; }
  SimDirectSound& object(uint32_t i) { return objects_[i]; }
  uint32_t OpenDevices();
  uint32_t LiveBuffers();
  uint32_t LiveObjects();

 private:
  friend class SimWaveOutDevice;
  friend class SimSoundBuffer;
  friend class SimDirectSound;
  static void OnAdvance(void* context, uint64_t nowUs);
  static DsResult Create(const void* device, DirectSound** object, void* outer);
  void Hear(const void* stream, const uint8_t* bytes, uint32_t count, uint64_t us,
            uint32_t bytesPerSecond);

  std::mutex mutex_;
  uint64_t now_ = 0;
  SimWaveOutDevice devices_[kDevices];
  SimSoundBuffer buffers_[kBuffers];
  SimDirectSound objects_[kObjects];
  bool directSoundPresent_ = true;
  bool failCreate_ = false;
  bool refuseCooperative_ = false;
  uint32_t refusedRate_ = 0;
  bool stalled_ = false;
  std::vector<TopLevelWindow> windows_;
  void* activeWindow_ = nullptr;
  SoundSink sink_ = nullptr;
  void* sinkContext_ = nullptr;
};

SimSound& Sound();

}  // namespace vexa::platform::sim
