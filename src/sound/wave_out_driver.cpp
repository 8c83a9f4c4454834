/*
 * Plays a track through a waveOut device by polling a fixed set of buffers. Ready picks a finished
 * buffer, GetBuffer gives its address and Commit either counts it towards the prebuffer or hands
 * it to the device. Nothing is written to the device until startThreshold bytes are committed;
 * then the buffers filled so far go out together. If every buffer is later found done, the device
 * ran dry and prebuffering starts over. Switching the track off closes the device but keeps the
 * buffer block, which Close frees.
 */
#include "sound/wave_out_driver.h"

#include <cstring>
#include <new>

#include "base/memory.h"
#include "platform/platform.h"

namespace vexa {

namespace {

using platform::kWaveHeaderDone;
using platform::WaveHeader;

uint32_t RoundUp32(uint64_t bytes) {
  return static_cast<uint32_t>((bytes + 31) & ~uint64_t{31});
}

uint32_t BytesPerSecond(const WaveOutTrack& s) {
  return s.sampleRate * (s.bitsPerSample / 8) * s.channelCount;
}

bool IsDone(const WaveHeader* header) {
  // Acquire ordering keeps the refilling of a buffer from moving ahead of the check that it is
  // done.
  return (header->flags.load(std::memory_order_acquire) & kWaveHeaderDone) != 0;
}

void Hand(WaveOutTrack& s, uint32_t i, uint32_t length) {
  WaveHeader* header = s.headers[i];
  header->length = length;
  // Cleared before Write: clearing afterwards could wipe out a completion already reported, and
  // the buffer would never look free again.
  header->flags.fetch_and(~kWaveHeaderDone, std::memory_order_acq_rel);
  s.waveOutHandle->Write(header);
}

// Closes the device; the buffers stay for a device opened again.
void CloseDevice(WaveOutTrack& s) {
  if (s.waveOutHandle == nullptr) return;
  // Takes the queued buffers back from the device first, since waveOut does not unprepare a header
  // that is still queued.
  s.waveOutHandle->Reset();
  for (uint32_t i = 0; i < kWaveOutBuffers; ++i) {
    WaveHeader* header = s.headers[i];
    // Hand may have shortened the length for a partly filled buffer.
    header->length = s.bufferBytes;
    s.waveOutHandle->UnprepareHeader(header);
    header->flags.fetch_or(kWaveHeaderDone, std::memory_order_acq_rel);
  }
  s.waveOutHandle->Close();
  s.waveOutHandle = nullptr;
}

void ReleaseBuffers(WaveOutTrack& s) {
  if (s.bufferMemory == nullptr) return;
  // The headers were built by placement new inside the block, so they are destroyed one by one
  // before it is freed.
  for (uint32_t i = 0; i < kWaveOutBuffers; ++i) s.headers[i]->~WaveHeader();
  MemFree(s.bufferMemory);
  s.bufferMemory = nullptr;
  s.headers = nullptr;
}

bool OpenDevice(WaveOutTrack& s) {
  const uint32_t bytesPerSecond = BytesPerSecond(s);
  // A sixteenth of a second: 176400 bytes per second give 11025, rounded up to 11040.
  s.bufferBytes = RoundUp32(uint64_t{bytesPerSecond} * 1000 / 16000);
  // Half a second, here 88224 bytes, which the eighth full buffer reaches. The movie's own size
  // caps it, or a shorter movie would never start.
  s.startThreshold = std::min(RoundUp32(uint64_t{bytesPerSecond} * 1000 / 2000), s.movieBytes);
  s.started = 0;
  s.bytesQueued = 0;
  s.lastQueued = s.fillIndex = -1;
  // A device opened again reuses the block, as the format and so the buffer size stay the same for
  // the track's life.
  if (s.bufferMemory == nullptr) {
    const uint64_t bytes =
        uint64_t{kWaveOutBuffers} * (s.bufferBytes + sizeof(WaveHeader*) + sizeof(WaveHeader));
    if (bytes > 0xFFFFFFFEu) return false;
    s.bufferMemory = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(bytes)));
    if (s.bufferMemory == nullptr) return false;
    uint8_t* buffers = s.bufferMemory;
    // Buffer sizes are multiples of 32, so the pointers that follow the buffers keep the alignment
    // of the block.
    s.headers = reinterpret_cast<WaveHeader**>(buffers + kWaveOutBuffers * s.bufferBytes);
    auto* records = reinterpret_cast<WaveHeader*>(s.headers + kWaveOutBuffers);
    for (uint32_t i = 0; i < kWaveOutBuffers; ++i) {
      s.headers[i] = new (records + i) WaveHeader;
      s.headers[i]->data = buffers + i * s.bufferBytes;
      s.headers[i]->length = s.bufferBytes;
    }
  }
  for (uint32_t i = 0; i < kWaveOutBuffers; ++i) s.headers[i]->flags.store(0);
  // 8-bit PCM is unsigned and rests at 0x80, 16-bit PCM at 0.
  std::memset(s.bufferMemory, s.bitsPerSample == 16 ? 0 : 0x80,
              size_t{kWaveOutBuffers} * s.bufferBytes);
  s.waveOutHandle = platform::GetPlatform().waveOut->Open(
      platform::PcmFormat(s.sampleRate, s.bitsPerSample, s.channelCount));
  if (s.waveOutHandle == nullptr) {
    ReleaseBuffers(s);
    return false;
  }
  for (uint32_t i = 0; i < kWaveOutBuffers; ++i) {
    s.headers[i]->length = s.bufferBytes;
    s.waveOutHandle->PrepareHeader(s.headers[i]);
    // Done also means free to fill, so a newly opened device offers all its buffers to Ready.
    s.headers[i]->flags.fetch_or(kWaveHeaderDone, std::memory_order_acq_rel);
  }
  return true;
}

void ApplyLevels(WaveOutTrack& s) {
  uint32_t left = s.volume, right = s.volume;
  // The side away from the pan is scaled down and the other keeps full volume: pan 0 silences the
  // right, 0x7FFF leaves both equal and 0x10000 silences the left. The products fit in 32 bits
  // because volume is at most 0x7FFF.
  if (s.pan <= 0x7FFF) {
    right = s.volume * s.pan / 0x7FFF;
  } else {
    left = s.volume * (0x10000 - s.pan) / 0x8001;
  }
  if (s.waveOutHandle != nullptr) s.waveOutHandle->SetVolume(left | right << 16);
}

uint32_t Ready(SoundTrack* track) {
  WaveOutTrack& s = *WaveOutState(track);
  if (s.paused || !track->deviceOn) return 0;
  // Before the start all buffers are marked done anyway, so this test would report a false
  // underrun then.
  if (s.started) {
    bool allDone = true;
    for (uint32_t i = 0; i < kWaveOutBuffers && allDone; ++i) allDone = IsDone(s.headers[i]);
    if (allDone) {
      // The device played everything it had: start again with prebuffering.
      track->underrun = 1;
      s.started = 0;
      s.bytesQueued = 0;
      s.lastQueued = s.fillIndex = -1;
    }
  }
  // After a reset lastQueued is -1 and filling begins at buffer 0, which Commit relies on when it
  // hands over 0 to lastQueued. After buffer 15 comes 0 again.
  int32_t chosen = (s.lastQueued + 1) % static_cast<int32_t>(kWaveOutBuffers);
  if (!IsDone(s.headers[chosen])) {
    chosen = -1;
    for (uint32_t i = 0; i < kWaveOutBuffers && chosen < 0; ++i) {
      if (IsDone(s.headers[i])) chosen = static_cast<int32_t>(i);
    }
    if (chosen < 0) return 0;
  }
  s.fillIndex = chosen;
  return 1;
}

uint32_t GetBuffer(SoundTrack* track, uint8_t** destination, uint32_t* size) {
  WaveOutTrack& s = *WaveOutState(track);
  if (s.fillIndex < 0) return 0;
  *destination = s.headers[s.fillIndex]->data;
  *size = s.bufferBytes;
  return 1;
}

uint32_t Commit(SoundTrack* track, uint32_t bytes) {
  WaveOutTrack& s = *WaveOutState(track);
  if (s.fillIndex < 0) return 0;
  s.lastQueued = s.fillIndex;
  // One Ready allows one Commit; a second would find no buffer chosen.
  s.fillIndex = -1;
  s.bytesQueued += bytes;
  if (s.started) {
    Hand(s, static_cast<uint32_t>(s.lastQueued), std::min(bytes, s.bufferBytes));
  } else if (s.bytesQueued >= s.startThreshold) {
    s.started = 1;
    for (int32_t i = 0; i <= s.lastQueued; ++i) Hand(s, static_cast<uint32_t>(i), s.bufferBytes);
  }
  return 1;
}

uint32_t SetVolume(SoundTrack* track, uint32_t volume) {
  WaveOutTrack& s = *WaveOutState(track);
  // Scales 0..0xFFFF to 0..0x7FFF: adding 1 makes 0xFFFF reach exactly 0x7FFF, and 0x8000 becomes
  // 0x3FFF.
  s.volume = static_cast<uint32_t>((uint64_t{std::min(volume, 0xFFFFu)} + 1) * 0x7FFF / 0x10000);
  s.levelsSet = 1;
  ApplyLevels(s);
  return 1;
}

uint32_t SetPan(SoundTrack* track, uint32_t pan) {
  WaveOutTrack& s = *WaveOutState(track);
  s.pan = std::min(pan, 0x10000u);
  s.levelsSet = 1;
  ApplyLevels(s);
  return 1;
}

uint32_t Pause(SoundTrack* track, uint32_t paused) {
  WaveOutTrack& s = *WaveOutState(track);
  if (paused) {
    // The handle is null while the track is off; the paused state is recorded all the same and
    // makes Ready refuse.
    if (s.waveOutHandle != nullptr) s.waveOutHandle->Pause();
    s.paused = 1;
  } else {
    if (s.waveOutHandle != nullptr) s.waveOutHandle->Restart();
    s.paused = 0;
  }
  return s.paused;
}

uint32_t SetOn(SoundTrack* track, uint32_t on) {
  WaveOutTrack& s = *WaveOutState(track);
  if (on && !track->deviceOn) {
    // If the device cannot be opened, deviceOn stays 0 and the caller sees that in the result.
    if (OpenDevice(s)) {
      track->deviceOn = 1;
      // A new device starts at its own level; the one asked for earlier still holds.
      if (s.levelsSet) ApplyLevels(s);
    }
  } else if (!on && track->deviceOn) {
    CloseDevice(s);
    track->deviceOn = 0;
  }
  return track->deviceOn;
}

void Close(SoundTrack* track) {
  WaveOutTrack* s = WaveOutState(track);
  if (s == nullptr) return;
  // The device goes first, because closing it still uses the headers inside the buffer block.
  CloseDevice(*s);
  ReleaseBuffers(*s);
  MemFree(s);
  track->driverData = nullptr;
}

int OpenWaveOut(SoundTrack* track, uint32_t sampleRate, uint32_t bits, uint32_t channels, uint32_t,
                const MovieLength* movie) {
  std::memset(track, 0, sizeof(*track));
  // A frame has at most 4 bytes, so this limit on the rate keeps bytes per second within 32 bits.
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || sampleRate == 0 ||
      sampleRate > 0xFFFFFFFFu / 4) {
    return 0;
  }
  auto* s = static_cast<WaveOutTrack*>(MemAlloc(sizeof(WaveOutTrack)));
  if (s == nullptr) return 0;
  std::memset(s, 0, sizeof(*s));
  s->sampleRate = sampleRate;
  s->bitsPerSample = bits;
  s->channelCount = channels;
  // BytesPerSecond reads the three format fields, so they must be set before this.
  s->movieBytes = MovieSoundBytes(movie, BytesPerSecond(*s), bits / 8 * channels);
  s->volume = s->pan = 0x7FFF;
  track->driverData = s;
  track->underrun = 0;
  track->deviceOn = 1;
  track->Ready = Ready;
  track->GetBuffer = GetBuffer;
  track->Commit = Commit;
  track->SetVolume = SetVolume;
  track->SetPan = SetPan;
  track->Pause = Pause;
  track->SetOn = SetOn;
  track->Close = Close;
  if (!OpenDevice(*s)) {
    // OpenDevice leaves no buffers behind when it fails, so only the state is freed; clearing the
    // track then removes the pointer to it.
    MemFree(s);
    std::memset(track, 0, sizeof(*track));
    return 0;
  }
  // bufferBytes is known only once OpenDevice has run. For 8-bit sound the ring supplies two bytes
  // per device byte.
  track->chunkSourceBytes = bits == 16 ? s->bufferBytes : 2 * s->bufferBytes;
  track->latencyMs = 0;
  return 1;
}

}  // namespace

OpenSoundDeviceFn WaveOutProvider(void*) {
  return OpenWaveOut;
}

}  // namespace vexa
