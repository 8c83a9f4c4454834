/*
 * Plays a track on a simulated device that is told how many bytes it gets and runs on a clock.
 * Opening builds the driver's state, hangs it on the track and fills in the operations. A chunk
 * then goes through Ready, GetBuffer and Commit in that order: the flag Ready sets lets the other
 * two proceed, and Commit clears it. Close releases what opening allocated.
 */
#include "sound/sim_sound_driver.h"

#include <cstring>
#include <new>

#include "base/memory.h"
#include "platform/platform.h"
#include "platform/sim/sim_audio_device.h"

namespace vexa {

namespace {

// Chunks of 50 ms; the device holds four of them.
constexpr uint32_t kChunkMs = 50;
constexpr uint32_t kQueuedChunks = 4;

// Read when a device is opened; null there means the platform's clock.
platform::Clock* driverClock = nullptr;

struct SimDriverState {
  platform::sim::SimAudioDevice device;
  uint8_t* chunk;
  uint32_t chunkBytes;
  bool paused = false;
  bool chosen = false;  // Ready picked the chunk buffer as destination
};

SimDriverState* State(SoundTrack* track) {
  return static_cast<SimDriverState*>(track->driverData);
}

void NoteUnderrun(SoundTrack* track) {
  if (State(track)->device.TakeUnderrun()) track->underrun = 1;
}

uint32_t Ready(SoundTrack* track) {
  SimDriverState* s = State(track);
  NoteUnderrun(track);
  // Room for a full chunk is required, so a commit of up to chunkBytes fits.
  s->chosen = track->deviceOn && !s->paused && s->device.Room() >= s->chunkBytes;
  return s->chosen ? 1 : 0;
}

uint32_t GetBuffer(SoundTrack* track, uint8_t** destination, uint32_t* size) {
  SimDriverState* s = State(track);
  if (!s->chosen) return 0;
  *destination = s->chunk;
  *size = s->chunkBytes;
  return 1;
}

uint32_t Commit(SoundTrack* track, uint32_t bytes) {
  SimDriverState* s = State(track);
  if (!s->chosen) return 0;
  s->chosen = false;
  // Only the count reaches the device, so the one chunk buffer can be refilled at once.
  s->device.Queue(bytes);
  return 1;
}

uint32_t SetVolume(SoundTrack*, uint32_t) {
  return 1;
}
uint32_t SetPan(SoundTrack*, uint32_t) {
  return 1;
}

uint32_t Pause(SoundTrack* track, uint32_t paused) {
  SimDriverState* s = State(track);
  s->paused = paused != 0;
  s->device.SetPlaying(track->deviceOn && !s->paused);
  return s->paused ? 1 : 0;
}

uint32_t SetOn(SoundTrack* track, uint32_t on) {
  SimDriverState* s = State(track);
  s->device.Reset();
  NoteUnderrun(track);
  // Cleared after the device's report is collected; the other way round, that report could set the
  // flag again.
  track->underrun = 0;
  track->deviceOn = on ? 1 : 0;
  s->device.SetPlaying(track->deviceOn && !s->paused);
  return track->deviceOn;
}

void Close(SoundTrack* track) {
  SimDriverState* s = State(track);
  if (s == nullptr) return;
  MemFree(s->chunk);
  // The state was built by placement new, so its destructor must run by hand before the memory
  // goes.
  s->~SimDriverState();
  MemFree(s);
  track->driverData = nullptr;
}

int OpenSimSoundDevice(SoundTrack* track, uint32_t sampleRate, uint32_t bits, uint32_t channels,
                       uint32_t, const MovieLength*) {
  std::memset(track, 0, sizeof(*track));
  if (sampleRate == 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return 0;
  const uint32_t frameBytes = bits / 8 * channels;
  const uint32_t bytesPerSecond = sampleRate * frameBytes;
  // Rounds down to whole frames, but to one frame at least: 11025 Hz 16-bit stereo gives 44100 *
  // 50 / 1000 = 2205 bytes, hence 551 frames or 2204 bytes.
  const uint32_t chunkBytes =
      std::max<uint32_t>(bytesPerSecond * kChunkMs / 1000 / frameBytes, 1) * frameBytes;
  void* memory = MemAlloc(sizeof(SimDriverState));
  auto* chunk = static_cast<uint8_t*>(MemAlloc(chunkBytes));
  if (memory == nullptr || chunk == nullptr) {
    MemFree(memory);
    MemFree(chunk);
    return 0;
  }
  platform::Clock& clock = driverClock ? *driverClock : *platform::GetPlatform().clock;
  track->driverData = new (memory) SimDriverState{
      platform::sim::SimAudioDevice(clock, bytesPerSecond, kQueuedChunks * chunkBytes), chunk,
      chunkBytes};
  track->Ready = Ready;
  track->GetBuffer = GetBuffer;
  track->Commit = Commit;
  track->SetVolume = SetVolume;
  track->SetPan = SetPan;
  track->Pause = Pause;
  track->SetOn = SetOn;
  track->Close = Close;
  // The ring holds 16-bit samples, so an 8-bit device byte uses up two ring bytes.
  track->chunkSourceBytes = bits == 8 ? 2 * chunkBytes : chunkBytes;
  track->chunkMask = ~(frameBytes - 1);  // whole sample frames, in device bytes
  track->deviceOn = 1;
  State(track)->device.SetPlaying(true);
  return 1;
}

}  // namespace

OpenSoundDeviceFn SimSoundDriverProvider(void* clock) {
  driverClock = static_cast<platform::Clock*>(clock);
  return OpenSimSoundDevice;
}

}  // namespace vexa
