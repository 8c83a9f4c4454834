// One SDL audio device for the process that mixes every waveOut stream and DirectSound buffer,
// each resampled from its own rate and scaled by its own levels.
#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/direct_sound.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sound_buffer_memory.h"
#include "platform/wave_queue.h"

namespace vexa::platform::sdl {

namespace {

constexpr int kDeviceRate = 48000;
constexpr uint32_t kStreams = 16;

// A stream's reading side: a Lanczos kernel of 8 lobes over the 16 latest source frames,
// stepping through the source at its rate against the device's.
struct Resampler {
  static constexpr int kLobes = 8;
  static constexpr int kTaps = 2 * kLobes;
  double step = 1.0;
  double phase = 1.0;  // a new source frame is due at 1
  float history[kTaps][2] = {};

  // Drops the old sound from the kernel and makes a source frame due at once. The step is left
  // alone, so callers that change the rate set it separately.
  void Restart() {
    phase = 1.0;
    std::memset(history, 0, sizeof(history));
  }
  // One device frame; pull(frame) gives the next source frame or false when there is none.
  template <typename Pull>
  bool Next(float out[2], Pull pull) {
    // Once running, a step of 2.0 pulls two source frames per call. When pull fails, phase stays
    // at 1 or more, so the next call asks again for the same missing frame.
    while (phase >= 1.0) {
      float frame[2] = {};  // ReadFrame fills both, which GCC cannot always see
      if (!pull(frame)) return false;
      std::memmove(history[0], history[1], sizeof(float) * 2 * (kTaps - 1));
      history[kTaps - 1][0] = frame[0];
      history[kTaps - 1][1] = frame[1];
      phase -= 1.0;
    }
    // The output lies phase past history[kLobes - 1]; sin(pi d) only changes sign from tap to
    // tap.
    const double t = phase;
    const double sinT = std::sin(M_PI * t);
    double left = 0, right = 0;
    for (int k = 0; k < kTaps; ++k) {
      const double d = t + (kLobes - 1) - k;
      double w = 1.0;
      // At d = 0 the formula would divide zero by zero; the kernel's limit there is 1. With t = 0
      // this is tap 7, and the output is history[7] unchanged.
      if (std::abs(d) > 1e-9) {
        const double sinD = ((kLobes - 1 - k) % 2 == 0) ? sinT : -sinT;
        w = kLobes * sinD * std::sin(M_PI * d / kLobes) / (M_PI * M_PI * d * d);
      }
      left += history[k][0] * w;
      right += history[k][1] * w;
    }
    out[0] = static_cast<float>(left);
    out[1] = static_cast<float>(right);
    phase += step;
    return true;
  }
};

// Turns one interleaved source frame into left and right floats. The format may have at most two
// channels, as frame has two slots; whatever is not 16-bit is read as 8-bit.
void ReadFrame(const WaveFormat& format, const uint8_t* at, float frame[2]) {
  for (uint32_t c = 0; c < format.channels; ++c) {
    if (format.bitsPerSample == 16) {
      // Samples are little-endian and signed: bytes 00 80 give 0x8000, which becomes -32768 and so
      // -1.0. The 8-bit ones are unsigned with silence at 128, so 0 gives -1.0 and 192 gives 0.5.
      frame[c] = static_cast<int16_t>(at[2 * c] | at[2 * c + 1] << 8) / 32768.0f;
    } else {
      frame[c] = (at[c] - 128) / 128.0f;
    }
  }
  if (format.channels == 1) frame[1] = frame[0];
}

// Levels come in hundredths of a decibel and amplitude is 10^(dB / 20), hence the division by
// 2000: -600 gives about 0.501. From -10000 down the result is exactly 0.
float Decibels(int32_t hundredths) {
  return hundredths <= -10000 ? 0.0f : std::pow(10.0f, hundredths / 2000.0f);
}

class SdlSound;

// One waveOut stream. The program calls the overrides, which take the owner's mutex; Mix and
// HandBackPlayed run in the audio callback, which already holds it, and must not lock it again.
class SdlWaveOutDevice final : public WaveOutDevice {
 public:
  bool PrepareHeader(WaveHeader* header) override;
  bool UnprepareHeader(WaveHeader* header) override;
  bool Write(WaveHeader* header) override;
  bool Pause() override;
  bool Restart() override;
  bool Reset() override;
  bool SetVolume(uint32_t levels) override;
  bool Close() override;
  void Mix(float* out, int frames);
  // Marks the buffers whose every frame has been taken as done.
  void HandBackPlayed();

  SdlSound* owner = nullptr;
  bool open = false;
  bool paused = false;
  WaveFormat format;
  float gain[2] = {1, 1};
  WaveQueue queue;
  Resampler resampler;
};

// One DirectSound buffer: memory that the mixer reads from position, wrapping or stopping at the
// end. In a secondary buffer, position stays a multiple of blockAlign with a whole frame ahead of
// it.
class SdlSoundBuffer final : public DirectSoundBuffer {
 public:
  DsResult SetFormat(const WaveFormat& format) override;
  DsResult Play(uint32_t flags) override;
  DsResult Stop() override;
  DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  DsResult GetStatus(uint32_t* status) override;
  DsResult SetCurrentPosition(uint32_t position) override;
  DsResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                uint32_t* bytes2, uint32_t flags) override;
  DsResult Unlock(void*, uint32_t, void*, uint32_t) override { return kDsOk; }
  DsResult Restore() override { return kDsOk; }
  DsResult SetFrequency(uint32_t frequency) override;
  DsResult SetPan(int32_t pan) override;
  DsResult SetVolume(int32_t volume) override;
  uint32_t Release() override;
  void Mix(float* out, int frames);
  void Levels();

  SdlSound* owner = nullptr;
  bool used = false;
  bool primary = false;
  uint32_t flags = 0;
  WaveFormat format;
  std::vector<uint8_t> memory;
  uint32_t frequency = 0;
  int32_t pan = 0, volume = 0;
  bool playing = false, looping = false;
  uint32_t position = 0;
  float gain[2] = {1, 1};
  Resampler resampler;
};

class SdlDirectSound final : public DirectSound {
 public:
  DsResult SetCooperativeLevel(void*, uint32_t) override { return kDsOk; }
  DsResult CreateSoundBuffer(const SoundBufferDesc& desc, DirectSoundBuffer** buffer) override;
  uint32_t Release() override;

  SdlSound* owner = nullptr;
  uint32_t references = 0;
  // Callback does not walk this one, so playing it only changes the status it reports.
  SdlSoundBuffer primaryBuffer;
};

// Holds the device, the stream slots and the interfaces that reach them. The program's threads and
// SDL's audio thread meet at mutex, which guards the state of the slots.
class SdlSound final : public WaveOut, public SoundLibraries, public WindowWalk {
 public:
  WaveOutDevice* Open(const WaveFormat& format) override {
    if (!IsPlayablePcm(format) || !DeviceReady()) return nullptr;
    std::lock_guard lock(mutex);
    // A slot may have been used before, so whatever an earlier stream left is set afresh.
    for (SdlWaveOutDevice& d : devices) {
      if (d.open) continue;
      d.owner = this;
      d.open = true;
      d.paused = false;
      d.format = format;
      d.gain[0] = d.gain[1] = 1;
      d.queue = WaveQueue();
      d.resampler.Restart();
      d.resampler.step = static_cast<double>(format.samplesPerSecond) / kDeviceRate;
      return &d;
    }
    return nullptr;
  }

  void* LoadLibrary(const char* name) override {
    if (name == nullptr || strcasecmp(name, "DSOUND.DLL") != 0 || !DeviceReady()) return nullptr;
    return this;
  }
  void* GetProcAddress(void* library, const char* name) override {
    if (library != this || name == nullptr || std::strcmp(name, "DirectSoundCreate") != 0) {
      return nullptr;
    }
    return reinterpret_cast<void*>(&Create);
  }

  // Our windows are all top-level and made by the program itself; the newest is taken to be
  // in front.
  uint32_t TopLevelWindows(TopLevelWindow* windows, uint32_t capacity) override {
    const std::vector<SdlWindow*>& live = LiveWindows();
    const auto count = static_cast<uint32_t>(live.size());
    // At most capacity entries are written but the full count is returned: three windows with room
    // for two give 3.
    for (uint32_t i = 0; i < std::min(count, capacity); ++i) {
      windows[i] = {static_cast<Window*>(live[count - 1 - i]), true, false};
    }
    return count;
  }
  void* ActiveWindow() override {
    SDL_Window* focused = SDL_GetKeyboardFocus();
    return focused != nullptr ? static_cast<Window*>(FindWindow(SDL_GetWindowID(focused)))
                              : nullptr;
  }

  // Static because the program calls it through a bare function pointer. Each successful call
  // hands out the same object and adds a reference to it.
  static DsResult Create(const void*, DirectSound** object, void*) {
    SdlSound& sound = Instance();
    *object = nullptr;
    if (!sound.DeviceReady()) return kDsErrNoDriver;
    std::lock_guard lock(sound.mutex);
    sound.directSound.owner = &sound;
    sound.directSound.primaryBuffer.owner = &sound;
    sound.directSound.references++;
    *object = &sound.directSound;
    return kDsOk;
  }

  static SdlSound& Instance() {
    // Never destroyed: the device's thread may still call in while the process ends.
    static SdlSound* sound = new SdlSound;
    return *sound;
  }

  std::mutex mutex;
  SdlWaveOutDevice devices[kStreams];
  SdlSoundBuffer buffers[kStreams];
  SdlDirectSound directSound;

 private:
  // Opens the process's device at the first use; false when there is no audio output. Not
  // under the mutex: the device's thread holds SDL's lock of it while the callback takes ours.
  bool DeviceReady() {
    // The attempt is made once: after a failure device_ stays 0 and later calls report no audio
    // without trying again.
    std::call_once(opened_, [this] {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
      SDL_AudioSpec want{};
      want.freq = kDeviceRate;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = 512;
      want.callback = Callback;
      want.userdata = this;
      SDL_AudioSpec have{};
      // The last argument allows no changes, so Callback can count on 48000 Hz, 16-bit stereo
      // whatever the hardware takes. The device starts paused, so mix_ is sized before the first
      // callback.
      const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device == 0) return;
      mix_.resize(size_t{want.samples} * 2 * 4);
      SDL_PauseAudioDevice(device, 0);
      device_.store(device);
    });
    return device_.load() != 0;
  }

  static void Callback(void* context, Uint8* stream, int length) {
    auto* sound = static_cast<SdlSound*>(context);
    const int frames = length / 4;
    std::lock_guard lock(sound->mutex);
    if (sound->mix_.size() < size_t(frames) * 2) sound->mix_.resize(size_t(frames) * 2);
    float* mix = sound->mix_.data();
    std::fill_n(mix, frames * 2, 0.0f);
    for (SdlWaveOutDevice& d : sound->devices) {
      if (d.open && !d.paused) d.Mix(mix, frames);
    }
    for (SdlSoundBuffer& b : sound->buffers) {
      if (b.used && b.playing) b.Mix(mix, frames);
    }
    auto* out = reinterpret_cast<int16_t*>(stream);
    // Streams are summed in float and limited only here: two at 0.8 make 1.6, which is cut to 1.0
    // and written as 32767. Without the clamp it would not fit 16 bits.
    for (int i = 0; i < frames * 2; ++i) {
      out[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f));
    }
  }

  std::once_flag opened_;
  std::atomic<SDL_AudioDeviceID> device_{0};
  std::vector<float> mix_;
};

// waveOut devices.

bool SdlWaveOutDevice::PrepareHeader(WaveHeader* header) {
  std::lock_guard lock(owner->mutex);
  return open && PrepareWaveHeader(header);
}

bool SdlWaveOutDevice::UnprepareHeader(WaveHeader* header) {
  std::lock_guard lock(owner->mutex);
  return open && UnprepareWaveHeader(header);
}

bool SdlWaveOutDevice::Write(WaveHeader* header) {
  std::lock_guard lock(owner->mutex);
  return open && queue.Write(header);
}

bool SdlWaveOutDevice::Pause() {
  std::lock_guard lock(owner->mutex);
  paused = true;
  return open;
}

bool SdlWaveOutDevice::Restart() {
  std::lock_guard lock(owner->mutex);
  paused = false;
  return open;
}

bool SdlWaveOutDevice::Reset() {
  std::lock_guard lock(owner->mutex);
  if (!open) return false;
  queue.HandBackAll();
  paused = false;
  resampler.Restart();
  return true;
}

bool SdlWaveOutDevice::SetVolume(uint32_t levels) {
  std::lock_guard lock(owner->mutex);
  // The low word is the left level and the high word the right: 0xFFFF8000 gives about 0.5 left
  // and 1.0 right.
  gain[0] = (levels & 0xFFFF) / 65535.0f;
  gain[1] = (levels >> 16) / 65535.0f;
  return open;
}

bool SdlWaveOutDevice::Close() {
  std::lock_guard lock(owner->mutex);
  // Closing fails while buffers are queued. A paused stream is not mixed, so its queue does not
  // drain: it takes Reset, or Restart and waiting, before it can close.
  if (!open || !queue.empty()) return false;
  open = false;
  return true;
}

void SdlWaveOutDevice::Mix(float* out, int frames) {
  auto pull = [this](float frame[2]) {
    // Finished buffers go back before the head is looked at, so the frame read below lies wholly
    // inside the head's data.
    HandBackPlayed();
    WaveHeader* head = queue.head();
    if (head == nullptr) return false;
    ReadFrame(format, head->data + head->played, frame);
    head->played += format.blockAlign;
    return true;
  };
  for (int i = 0; i < frames; ++i) {
    float frame[2];
    if (!resampler.Next(frame, pull)) return;  // ran dry: silence until the next buffer
    out[2 * i] += frame[0] * gain[0];
    out[2 * i + 1] += frame[1] * gain[1];
  }
  // A buffer whose last frame went into this block is reported done now, not at the next callback.
  HandBackPlayed();
}

void SdlWaveOutDevice::HandBackPlayed() {
  // A rest shorter than a frame counts as played: with length 10 and blockAlign 4, played reaches
  // 8 and the last 2 bytes are dropped.
  while (!queue.empty() && queue.head()->played + format.blockAlign > queue.head()->length) {
    queue.HandBackHead();
  }
}

// DirectSound buffers.

DsResult SdlSoundBuffer::SetFormat(const WaveFormat& f) {
  std::lock_guard lock(owner->mutex);
  if (!primary) return kDsErrInvalidParam;
  if (!IsPlayablePcm(f)) return kDsErrBadFormat;
  format = f;  // every buffer is converted to the device's own format anyway
  return kDsOk;
}

// Starts from the current position, so Play after Stop resumes; after a one-shot has run to its
// end, position is already 0 and it starts over.
DsResult SdlSoundBuffer::Play(uint32_t playFlags) {
  std::lock_guard lock(owner->mutex);
  playing = true;
  looping = (playFlags & kDsbPlayLooping) != 0;
  return kDsOk;
}

DsResult SdlSoundBuffer::Stop() {
  std::lock_guard lock(owner->mutex);
  playing = false;
  return kDsOk;
}

DsResult SdlSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  std::lock_guard lock(owner->mutex);
  if (primary) return kDsErrInvalidParam;
  ReportCursors(position, playing, frequency, format.blockAlign, memory.size(), play, write);
  return kDsOk;
}

DsResult SdlSoundBuffer::GetStatus(uint32_t* status) {
  std::lock_guard lock(owner->mutex);
  *status = (playing ? kDsbStatusPlaying : 0) | (playing && looping ? kDsbStatusLooping : 0);
  return kDsOk;
}

DsResult SdlSoundBuffer::SetCurrentPosition(uint32_t p) {
  std::lock_guard lock(owner->mutex);
  if (primary || p >= memory.size()) return kDsErrInvalidParam;
  // Rounded down to a whole frame, as Mix reads from here directly: with blockAlign 4, 1003
  // becomes 1000.
  position = p - p % format.blockAlign;
  resampler.Restart();
  return kDsOk;
}

DsResult SdlSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                              void** part2, uint32_t* bytes2, uint32_t lockFlags) {
  std::lock_guard lock(owner->mutex);
  if (primary) return kDsErrInvalidParam;
  return LockRing(memory, offset, bytes, lockFlags, part1, bytes1, part2, bytes2);
}

// Recomputes what Mix uses from volume, pan and frequency; the caller holds the mutex. Pan only
// lowers the far side: 1000 puts left at about 0.316 of the level and leaves right alone.
void SdlSoundBuffer::Levels() {
  const float level = Decibels(volume);
  gain[0] = level * (pan > 0 ? Decibels(-pan) : 1.0f);
  gain[1] = level * (pan < 0 ? Decibels(pan) : 1.0f);
  resampler.step = static_cast<double>(frequency) / kDeviceRate;
}

DsResult SdlSoundBuffer::SetFrequency(uint32_t f) {
  std::lock_guard lock(owner->mutex);
  if (!(flags & kDsbCapsCtrlFrequency) || (f != 0 && (f < 100 || f > 200000))) {
    return kDsErrInvalidParam;
  }
  frequency = f != 0 ? f : format.samplesPerSecond;
  Levels();
  return kDsOk;
}

DsResult SdlSoundBuffer::SetPan(int32_t p) {
  std::lock_guard lock(owner->mutex);
  if (!(flags & kDsbCapsCtrlPan) || p < kDsPanLeft || p > kDsPanRight) return kDsErrInvalidParam;
  pan = p;
  Levels();
  return kDsOk;
}

DsResult SdlSoundBuffer::SetVolume(int32_t v) {
  std::lock_guard lock(owner->mutex);
  if (!(flags & kDsbCapsCtrlVolume) || v < kDsVolumeMin || v > 0) return kDsErrInvalidParam;
  volume = v;
  Levels();
  return kDsOk;
}

// No references are counted: one call frees the slot, after which CreateSoundBuffer may give it to
// another sound. The memory stays allocated until then.
uint32_t SdlSoundBuffer::Release() {
  std::lock_guard lock(owner->mutex);
  used = false;
  playing = false;
  return 0;
}

void SdlSoundBuffer::Mix(float* out, int frames) {
  const auto size = static_cast<uint32_t>(memory.size());
  auto pull = [this, size](float frame[2]) {
    if (!playing) return false;
    ReadFrame(format, memory.data() + position, frame);
    position += format.blockAlign;
    // With size 12 and blockAlign 4, the frame at 8 is the last: position becomes 12, and 16
    // exceeds 12. The kernel keeps its history, so a loop runs on over the seam.
    if (position + format.blockAlign > size) {
      position = 0;
      if (!looping) playing = false;
    }
    return true;
  };
  for (int i = 0; i < frames; ++i) {
    float frame[2];
    if (!resampler.Next(frame, pull)) return;
    out[2 * i] += frame[0] * gain[0];
    out[2 * i + 1] += frame[1] * gain[1];
  }
}

// The DirectSound object.

DsResult SdlDirectSound::CreateSoundBuffer(const SoundBufferDesc& desc, DirectSoundBuffer** out) {
  std::lock_guard lock(owner->mutex);
  *out = nullptr;
  if (desc.flags & kDsbCapsPrimaryBuffer) {
    if (desc.bufferBytes != 0 || desc.format != nullptr) return kDsErrInvalidParam;
    primaryBuffer.primary = true;
    primaryBuffer.used = true;
    *out = &primaryBuffer;
    return kDsOk;
  }
  if (desc.format == nullptr || !IsPlayablePcm(*desc.format)) return kDsErrBadFormat;
  // Together these ensure at least one whole frame and none cut off at the end, which Mix relies
  // on when reading.
  if (desc.bufferBytes < 4 || desc.bufferBytes % desc.format->blockAlign != 0) {
    return kDsErrInvalidParam;
  }
  for (SdlSoundBuffer& b : owner->buffers) {
    if (b.used) continue;
    b.owner = owner;
    b.used = true;
    b.primary = false;
    b.flags = desc.flags;
    b.format = *desc.format;
    b.memory.assign(desc.bufferBytes, 0);
    b.frequency = desc.format->samplesPerSecond;
    b.pan = b.volume = 0;
    b.playing = b.looping = false;
    b.position = 0;
    b.resampler.Restart();
    // Comes after volume, pan and frequency are set, since gain and step are derived from them.
    b.Levels();
    *out = &b;
    return kDsOk;
  }
  return kDsErrGeneric;
}

uint32_t SdlDirectSound::Release() {
  std::lock_guard lock(owner->mutex);
  if (references > 0) --references;
  if (references == 0) primaryBuffer.used = false;
  return references;
}

}  // namespace

// The three accessors return different bases of one object, so they share its device, slots and
// mutex.
WaveOut& SdlWaveOutInstance() {
  return SdlSound::Instance();
}
SoundLibraries& SdlSoundLibrariesInstance() {
  return SdlSound::Instance();
}
WindowWalk& SdlWindowWalkInstance() {
  return SdlSound::Instance();
}

}  // namespace vexa::platform::sdl
