/*
 * Simulates waveOut and DirectSound on the virtual clock, with no hardware and no thread of its
 * own. Each clock advance calls OnAdvance, which lets open devices and used buffers consume the
 * frames that fit in the elapsed time and pass their bytes through Hear to a sink. Devices,
 * buffers and DirectSound objects are slots in pools, taken and freed by a flag, and a request
 * fails when no slot is free. One lock in SimSound guards them all, and the steps run from
 * OnAdvance expect it to be held.
 */
#include "platform/sim/sim_sound.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/sim/sim_backend.h"
#include "platform/sound_buffer_memory.h"

namespace vexa::platform::sim {

namespace {

// What the library handle of DSOUND.DLL points at.
char directSoundLibrary;

// Plays elapsedUs of time at a frame rate: whole frames due, the rest owed to the next call.
uint64_t FramesDue(uint64_t* owed, uint64_t elapsedUs, uint32_t framesPerSecond) {
  *owed += elapsedUs * framesPerSecond;
  // At 44100 frames a second, 1 ms gives 44 frames and leaves 100000 owed, so ten steps of 1 ms
  // play the same 441 frames as one of 10 ms.
  const uint64_t frames = *owed / 1000000;
  *owed %= 1000000;
  return frames;
}

}  // namespace

// waveOut devices.

bool SimWaveOutDevice::PrepareHeader(WaveHeader* header) {
  std::lock_guard lock(owner_->mutex_);
  return open && PrepareWaveHeader(header);
}

bool SimWaveOutDevice::UnprepareHeader(WaveHeader* header) {
  std::lock_guard lock(owner_->mutex_);
  return open && UnprepareWaveHeader(header);
}

bool SimWaveOutDevice::Write(WaveHeader* header) {
  std::lock_guard lock(owner_->mutex_);
  if (!open || !queue_.Write(header)) return false;
  ++writes;
  return true;
}

bool SimWaveOutDevice::Pause() {
  std::lock_guard lock(owner_->mutex_);
  paused = true;
  return open;
}

bool SimWaveOutDevice::Restart() {
  std::lock_guard lock(owner_->mutex_);
  paused = false;
  return open;
}

bool SimWaveOutDevice::Reset() {
  std::lock_guard lock(owner_->mutex_);
  if (!open) return false;
  queue_.HandBackAll();
  owed_ = 0;
  paused = false;
  return true;
}

bool SimWaveOutDevice::SetVolume(uint32_t levels) {
  std::lock_guard lock(owner_->mutex_);
  volume = levels;
  return open;
}

bool SimWaveOutDevice::Close() {
  std::lock_guard lock(owner_->mutex_);
  // Closing is refused while buffers are queued, so a program that stops early calls Reset first,
  // as with waveOut itself.
  if (!open || !queue_.empty()) return false;
  open = false;
  return true;
}

void SimWaveOutDevice::Play(uint64_t elapsedUs, uint64_t startUs) {
  // Time spent paused or idle is not added to owed_, so it is not made up later.
  if (paused || queue_.empty()) return;
  // Counting in whole frames keeps samples together: 10 ms at 44100 with 4-byte frames is 441 * 4
  // = 1764 bytes.
  uint64_t bytes = FramesDue(&owed_, elapsedUs, format.samplesPerSecond) * format.blockAlign;
  uint64_t at = startUs;
  while (bytes > 0 && !queue_.empty()) {
    WaveHeader* h = queue_.head();
    // One advance may span several buffers: with 1764 bytes due and 1000 left in the head, 1000
    // come from it and 764 from the next.
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(bytes, h->length - h->played));
    owner_->Hear(this, h->data + h->played, take, at, format.averageBytesPerSecond);
    // Gives the next piece its own start time within the advance: 1764 bytes at 176400 a second
    // move it on by 10000 us.
    at += uint64_t{take} * 1000000 / format.averageBytesPerSecond;
    h->played += take;
    bytes -= take;
    if (h->played == h->length) queue_.HandBackHead();
  }
  if (queue_.empty()) owed_ = 0;  // an idle device starts afresh with the next buffer
}

// DirectSound buffers.

DsResult SimSoundBuffer::SetFormat(const WaveFormat& f) {
  std::lock_guard lock(owner_->mutex_);
  // A secondary buffer keeps the format it was created with; only the primary one can change it.
  if (!primary) return kDsErrInvalidParam;
  if (!IsPlayablePcm(f)) return kDsErrBadFormat;
  format = f;
  return kDsOk;
}

DsResult SimSoundBuffer::Play(uint32_t playFlags) {
  std::lock_guard lock(owner_->mutex_);
  // Counts attempts, including those refused because the buffer is lost.
  ++plays;
  if (lost) return kDsErrBufferLost;
  playing = true;
  looping = (playFlags & kDsbPlayLooping) != 0;
  return kDsOk;
}

DsResult SimSoundBuffer::Stop() {
  std::lock_guard lock(owner_->mutex_);
  // The position stays, so a later Play goes on from here.
  playing = false;
  return kDsOk;
}

DsResult SimSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  std::lock_guard lock(owner_->mutex_);
  if (primary) return kDsErrInvalidParam;
  ReportCursors(position, playing, frequency, format.blockAlign, memory.size(), play, write);
  return kDsOk;
}

DsResult SimSoundBuffer::GetStatus(uint32_t* status) {
  std::lock_guard lock(owner_->mutex_);
  *status = (playing ? kDsbStatusPlaying : 0) | (playing && looping ? kDsbStatusLooping : 0) |
            (lost ? kDsbStatusBufferLost : 0);
  return kDsOk;
}

DsResult SimSoundBuffer::SetCurrentPosition(uint32_t p) {
  std::lock_guard lock(owner_->mutex_);
  if (primary || p >= memory.size()) return kDsErrInvalidParam;
  // Rounded down to a whole frame: 1003 with 4-byte frames becomes 1000.
  position = p - p % format.blockAlign;
  owed_ = 0;
  return kDsOk;
}

DsResult SimSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                              void** part2, uint32_t* bytes2, uint32_t lockFlags) {
  std::lock_guard lock(owner_->mutex_);
  if (primary) return kDsErrInvalidParam;
  if (lost) return kDsErrBufferLost;
  // A range that runs over the end of the ring comes back as two parts, the second at the ring's
  // start.
  return LockRing(memory, offset, bytes, lockFlags, part1, bytes1, part2, bytes2);
}

DsResult SimSoundBuffer::Unlock(void*, uint32_t, void*, uint32_t) {
  // The program writes straight into the buffer's memory, so there is nothing to copy back.
  return kDsOk;
}

DsResult SimSoundBuffer::Restore() {
  std::lock_guard lock(owner_->mutex_);
  // Memory and position are left alone. DirectSound promises no contents after a restore, so a
  // program should write its sound again.
  lost = false;
  return kDsOk;
}

DsResult SimSoundBuffer::SetFrequency(uint32_t f) {
  std::lock_guard lock(owner_->mutex_);
  // 0 asks for the rate of the buffer's own format; any other value must lie from 100 to 200000.
  // As with pan and volume, the control must have been requested when the buffer was created.
  if (!(flags & kDsbCapsCtrlFrequency) || (f != 0 && (f < 100 || f > 200000))) {
    return kDsErrInvalidParam;
  }
  frequency = f != 0 ? f : format.samplesPerSecond;
  return kDsOk;
}

DsResult SimSoundBuffer::SetPan(int32_t p) {
  std::lock_guard lock(owner_->mutex_);
  if (!(flags & kDsbCapsCtrlPan) || p < kDsPanLeft || p > kDsPanRight) return kDsErrInvalidParam;
  pan = p;
  return kDsOk;
}

DsResult SimSoundBuffer::SetVolume(int32_t v) {
  std::lock_guard lock(owner_->mutex_);
  // Volume can only attenuate: 0 is the full level and lower values are quieter.
  if (!(flags & kDsbCapsCtrlVolume) || v < kDsVolumeMin || v > 0) return kDsErrInvalidParam;
  volume = v;
  return kDsOk;
}

uint32_t SimSoundBuffer::Release() {
  std::lock_guard lock(owner_->mutex_);
  // There is no reference count: one Release frees the slot for CreateSoundBuffer, and the pointer
  // must not be used after that.
  used = false;
  playing = false;
  return 0;
}

void SimSoundBuffer::Advance(uint64_t elapsedUs, uint64_t startUs) {
  // A primary buffer is given no memory here, and a looping buffer of size 0 would never leave the
  // loop below.
  if (!playing || primary) return;
  uint64_t bytes = FramesDue(&owed_, elapsedUs, frequency) * format.blockAlign;
  const auto size = static_cast<uint32_t>(memory.size());
  const uint32_t bytesPerSecond = frequency * format.blockAlign;
  uint64_t at = startUs;
  while (bytes > 0) {
    // A run stops at the end of the memory: with 1764 bytes due at position 3000 of 4000, 1000 are
    // heard first, then a looping buffer plays 764 from the start and any other stops.
    const auto run = static_cast<uint32_t>(std::min<uint64_t>(bytes, size - position));
    owner_->Hear(this, memory.data() + position, run, at, bytesPerSecond);
    at += uint64_t{run} * 1000000 / bytesPerSecond;
    bytes -= run;
    position += run;
    if (position == size) {
      position = 0;
      if (!looping) {
        playing = false;
        return;
      }
    }
  }
}

// DirectSound objects.

DsResult SimDirectSound::SetCooperativeLevel(void* w, uint32_t l) {
  std::lock_guard lock(owner_->mutex_);
  if (owner_->refuseCooperative_) return kDsErrGeneric;
  window = w;
  level = l;
  return kDsOk;
}

DsResult SimDirectSound::CreateSoundBuffer(const SoundBufferDesc& desc, DirectSoundBuffer** out) {
  std::lock_guard lock(owner_->mutex_);
  *out = nullptr;
  if (desc.flags & kDsbCapsPrimaryBuffer) {
    // Size and format of the primary buffer are not the caller's to give at creation; SetFormat
    // sets the format later.
    if (desc.bufferBytes != 0 || desc.format != nullptr) return kDsErrInvalidParam;
    // The primary buffer is part of its DirectSound object, so asking again returns the same one
    // and takes no slot from the pool.
    primaryBuffer.used = true;
    primaryBuffer.primary = true;
    primaryBuffer.owner_ = owner_;
    *out = &primaryBuffer;
    return kDsOk;
  }
  if (desc.format == nullptr || !IsPlayablePcm(*desc.format)) return kDsErrBadFormat;
  if (desc.format->samplesPerSecond == owner_->refusedRate_) return kDsErrBadFormat;
  // The size must be whole frames, so 4002 bytes with 4-byte frames is refused. Advance depends on
  // this for runs that end on a frame boundary.
  if (desc.bufferBytes < 4 || desc.bufferBytes % desc.format->blockAlign != 0) {
    return kDsErrInvalidParam;
  }
  // A free slot may hold what an earlier buffer left, so its state is set anew; a field added to
  // the type needs resetting here too.
  for (SimSoundBuffer& b : owner_->buffers_) {
    if (b.used) continue;
    b.used = true;
    b.primary = false;
    b.flags = desc.flags;
    b.format = *desc.format;
    b.memory.assign(desc.bufferBytes, 0x5A);  // what a fresh buffer holds is undefined
    b.frequency = desc.format->samplesPerSecond;
    b.pan = b.volume = 0;
    b.playing = b.looping = b.lost = false;
    b.position = 0;
    b.plays = 0;
    b.owner_ = owner_;
    b.owed_ = 0;
    *out = &b;
    return kDsOk;
  }
  return kDsErrGeneric;
}

uint32_t SimDirectSound::Release() {
  std::lock_guard lock(owner_->mutex_);
  // Frees the object and its primary buffer only; buffers from the pool live on until their own
  // Release.
  used = false;
  primaryBuffer.used = false;
  primaryBuffer.playing = false;
  return 0;
}

// The service.

SimSound::SimSound() {
  for (SimWaveOutDevice& d : devices_) d.owner_ = this;
  for (SimSoundBuffer& b : buffers_) b.owner_ = this;
  for (SimDirectSound& o : objects_) {
    o.owner_ = this;
    o.primaryBuffer.owner_ = this;
  }
  // Read before the listener is registered, so the first advance is measured from here and an
  // advance in between is caught up by the next.
  now_ = Clock().NowMicroseconds();
  Clock().SetAdvanceListener(OnAdvance, this);
}

void SimSound::OnAdvance(void* context, uint64_t nowUs) {
  auto* sound = static_cast<SimSound*>(context);
  std::lock_guard lock(sound->mutex_);
  // An advance that another thread's later one overtook has been played already.
  if (nowUs <= sound->now_) return;
  const uint64_t elapsed = nowUs - sound->now_;
  const uint64_t start = sound->now_;
  sound->now_ = nowUs;
  // now_ has moved on already, so time that passes during a stall is lost instead of being played
  // in a burst afterwards.
  if (sound->stalled_) return;
  for (SimWaveOutDevice& d : sound->devices_) {
    if (d.open) d.Play(elapsed, start);
  }
  for (SimSoundBuffer& b : sound->buffers_) {
    if (b.used) b.Advance(elapsed, start);
  }
}

void SimSound::Hear(const void* stream, const uint8_t* bytes, uint32_t count, uint64_t us,
                    uint32_t bytesPerSecond) {
  // The sink runs with the sound lock held, so it must not call anything that takes that lock,
  // such as a device's Write or a buffer's Lock.
  if (sink_ != nullptr && count > 0) sink_(sinkContext_, stream, bytes, count, us, bytesPerSecond);
}

WaveOutDevice* SimSound::Open(const WaveFormat& format) {
  std::lock_guard lock(mutex_);
  if (!IsPlayablePcm(format) || format.samplesPerSecond == refusedRate_) return nullptr;
  for (SimWaveOutDevice& d : devices_) {
    if (d.open) continue;
    d.open = true;
    d.format = format;
    d.volume = 0xFFFFFFFF;
    d.paused = false;
    d.writes = 0;
    // SimSound::Reset frees a device without emptying its queue, so a new user must start with a
    // fresh one.
    d.queue_ = WaveQueue();
    d.owed_ = 0;
    return &d;
  }
  return nullptr;
}

DsResult SimSound::Create(const void*, DirectSound** out, void*) {
  // The program calls this through the plain pointer from GetProcAddress, with no SimSound at
  // hand, so the service is looked up here.
  SimSound& sound = Sound();
  std::lock_guard lock(sound.mutex_);
  *out = nullptr;
  if (sound.failCreate_) return kDsErrNoDriver;
  for (SimDirectSound& o : sound.objects_) {
    if (o.used) continue;
    o.used = true;
    o.window = nullptr;
    o.level = 0;
    o.primaryBuffer.used = false;
    o.primaryBuffer.format = {};
    o.primaryBuffer.playing = false;
    *out = &o;
    return kDsOk;
  }
  return kDsErrGeneric;
}

void* SimSound::LoadLibrary(const char* name) {
  std::lock_guard lock(mutex_);
  // Windows ignores case in library names, so dsound.dll has to match as well.
  if (directSoundPresent_ && name != nullptr && strcasecmp(name, "DSOUND.DLL") == 0) {
    return &directSoundLibrary;
  }
  return nullptr;
}

void* SimSound::GetProcAddress(void* library, const char* name) {
  if (library != &directSoundLibrary || name == nullptr) return nullptr;
  if (std::strcmp(name, "DirectSoundCreate") != 0) return nullptr;
  return reinterpret_cast<void*>(&SimSound::Create);
}

uint32_t SimSound::TopLevelWindows(TopLevelWindow* windows, uint32_t capacity) {
  std::lock_guard lock(mutex_);
  const auto count = static_cast<uint32_t>(windows_.size());
  // Copies at most capacity entries but returns the full count, so a caller can tell its array was
  // too small: with 5 windows and room for 3, 3 are copied and 5 returned.
  std::copy_n(windows_.begin(), std::min(count, capacity), windows);
  return count;
}

void* SimSound::ActiveWindow() {
  std::lock_guard lock(mutex_);
  return activeWindow_;
}

void SimSound::SetDirectSoundPresent(bool present) {
  std::lock_guard lock(mutex_);
  directSoundPresent_ = present;
}

void SimSound::FailDirectSoundCreate(bool fail) {
  std::lock_guard lock(mutex_);
  failCreate_ = fail;
}

void SimSound::RefuseCooperativeLevel(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseCooperative_ = refuse;
}

void SimSound::RefuseRate(uint32_t rate) {
  std::lock_guard lock(mutex_);
  refusedRate_ = rate;
}

void SimSound::LoseBuffersOnce() {
  std::lock_guard lock(mutex_);
  // Hits the buffers in use at this moment; each refuses Play and Lock until Restore, while
  // buffers created later start intact.
  for (SimSoundBuffer& b : buffers_) {
    if (b.used) b.lost = true;
  }
}

void SimSound::SetStalled(bool stalled) {
  std::lock_guard lock(mutex_);
  stalled_ = stalled;
}

void SimSound::SetWindows(std::vector<TopLevelWindow> windows, void* active) {
  std::lock_guard lock(mutex_);
  windows_ = std::move(windows);
  activeWindow_ = active;
}

void SimSound::SetSink(SoundSink sink, void* context) {
  std::lock_guard lock(mutex_);
  sink_ = sink;
  sinkContext_ = context;
}

void SimSound::Reset() {
  std::lock_guard lock(mutex_);
  // Slots are only marked free; the rest of their state is set when Open, Create or
  // CreateSoundBuffer takes them again.
  for (SimWaveOutDevice& d : devices_) d.open = false;
  for (SimSoundBuffer& b : buffers_) b.used = false;
  for (SimDirectSound& o : objects_) o.used = false;
  directSoundPresent_ = true;
  failCreate_ = refuseCooperative_ = stalled_ = false;
  refusedRate_ = 0;
  windows_.clear();
  activeWindow_ = nullptr;
  sink_ = nullptr;
  // When the clock is reset as well, it has to go first. With a later time left in now_, OnAdvance
  // would ignore advances until the clock had passed it.
  now_ = Clock().NowMicroseconds();
}

uint32_t SimSound::OpenDevices() {
  std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(std::count_if(std::begin(devices_), std::end(devices_),
                                             [](const auto& d) { return d.open; }));
}

uint32_t SimSound::LiveBuffers() {
  std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(std::count_if(std::begin(buffers_), std::end(buffers_),
                                             [](const auto& b) { return b.used; }));
}

uint32_t SimSound::LiveObjects() {
  std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(std::count_if(std::begin(objects_), std::end(objects_),
                                             [](const auto& o) { return o.used; }));
}

SimSound& Sound() {
  static SimSound sound;
  return sound;
}

}  // namespace vexa::platform::sim
