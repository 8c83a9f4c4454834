/*
 * Plays each track from a looping DirectSound buffer used as a ring, with the writer kept behind
 * the play cursor. The provider finds the library and tries the set-up once; the open function it
 * returns makes the buffer and fills in the track's function pointers. Feeding runs in the order
 * Ready, GetBuffer, Commit: Ready sets the grant, GetBuffer locks it at the write position, and
 * Commit unlocks it and moves on. The first grant is set without Ready, and playback starts when
 * Commit has used it up. The tracks share one DirectSound object, counted by references.
 */
#include "sound/direct_sound_driver.h"

#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "platform/milliseconds.h"
#include "platform/platform.h"

namespace vexa {

namespace {

using platform::DirectSound;
using platform::DirectSoundBuffer;
using platform::DsResult;
using platform::kDsErrBufferLost;
using platform::kDsOk;

constexpr uint32_t kMargin = 1024;  // bytes always kept between the writer and the play cursor
// Bounds of the waits: tries at a lost buffer (10 ms apart), the cursor poll at a start and the
// wait for a stopped buffer.
constexpr uint32_t kLostTries = 50;
constexpr uint32_t kStartPollMs = 200;
constexpr uint32_t kStopPollMs = 100;

// Process-wide state, touched by the provider, open and close on one thread.
struct Shared {
  // The references are one for each open track, plus a brief one while the provider tries the
  // set-up. The object goes at the last of them only when the driver made it itself.
  DirectSound* object = nullptr;  // null while one of the driver's own is to be made
  bool ownsObject = false;
  void* library = nullptr;
  platform::DirectSoundCreateFn create = nullptr;
  uint32_t references = 0;
  // Set when a new object gets its cooperative level, and cleared by the next open, which makes
  // the primary buffer.
  bool primaryPending = false;
  DirectSoundBuffer* primaryBuffer = nullptr;
  // Kept apart from the window so that the search runs once even if it found none.
  bool windowFound = false;
  void* window = nullptr;
};
Shared shared;

void Sleep(uint32_t ms) {
  platform::GetPlatform().clock->Sleep(ms);
}

// Runs a Lock or Play again while the buffer is lost, restoring it between tries.
template <typename Call>
DsResult WhileLost(DirectSoundBuffer* buffer, Call call) {
  // Only a lost buffer is tried again; any other error returns at once. With 50 tries of 10 ms the
  // sleeps add up to at most half a second.
  DsResult result = call();
  for (uint32_t tries = 0; result == kDsErrBufferLost && tries < kLostTries; ++tries) {
    Sleep(10);
    buffer->Restore();
    result = call();
  }
  return result;
}

// 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit PCM is signed around 0.
uint8_t SilenceByte(const DirectSoundTrack& s) {
  return s.bitsPerSample == 16 ? 0 : 0x80;
}

// A range that passes the end of the ring comes back as two parts, and both are filled. If the
// lock fails, the buffer keeps its old content.
void Silence(DirectSoundTrack& s, uint32_t offset, uint32_t bytes, uint32_t flags) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (WhileLost(s.soundBuffer, [&] {
        return s.soundBuffer->Lock(offset, bytes, &p1, &n1, &p2, &n2, flags);
      }) != kDsOk) {
    return;
  }
  if (p1 != nullptr) std::memset(p1, SilenceByte(s), n1);
  if (p2 != nullptr) std::memset(p2, SilenceByte(s), n2);
  s.soundBuffer->Unlock(p1, n1, p2, n2);
}

void Play(DirectSoundTrack& s) {
  WhileLost(s.soundBuffer, [&] { return s.soundBuffer->Play(platform::kDsbPlayLooping); });
}

// The window the cooperative level is given: the last top-level window of this module in Z
// order, else the process's first window, else the active one.
void* FindWindow() {
  platform::WindowWalk& walk = *platform::GetPlatform().windowWalk;
  constexpr uint32_t kMostWindows = 64;
  platform::TopLevelWindow windows[kMostWindows];
  // The count is capped at the array's size, so the loop below cannot read past it.
  const uint32_t count = std::min(walk.TopLevelWindows(windows, kMostWindows), kMostWindows);
  void* window = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if ((windows[i].ownModule && !windows[i].child) || window == nullptr) {
      window = windows[i].handle;
    }
  }
  return window != nullptr ? window : walk.ActiveWindow();
}

// Takes a reference, and makes the object only for the first one and only when the driver owns it.
// A caller's object is just counted: its cooperative level is left alone. On failure the reference
// is given back, so callers drop one only after success.
bool InitDirectSound() {
  if (shared.references++ != 0) return true;
  if (!shared.ownsObject) return true;
  if (shared.create == nullptr) {
    shared.references = 0;
    return false;
  }
  shared.object = nullptr;
  if (shared.create(nullptr, &shared.object, nullptr) != kDsOk || shared.object == nullptr) {
    shared.object = nullptr;
    --shared.references;
    return false;
  }
  if (!shared.windowFound) {
    shared.window = FindWindow();
    shared.windowFound = true;
  }
  // Setting the primary buffer's format needs the priority level, so without it no primary buffer
  // is asked for.
  if (shared.object->SetCooperativeLevel(shared.window, platform::kDsSclPriority) == kDsOk) {
    shared.primaryPending = true;
  }
  return true;
}

void DropReference() {
  // The test for 0 comes first, since the unsigned count would otherwise wrap.
  if (shared.references == 0 || --shared.references != 0 || !shared.ownsObject) return;
  if (shared.object != nullptr) shared.object->Release();
  shared.object = nullptr;
}

void ApplyLevels(DirectSoundTrack& s) {
  if (s.soundBuffer == nullptr) return;
  const std::array<int16_t, 128>& table = DecibelTable();
  s.soundBuffer->SetFrequency(s.frequency);
  // The pan range 0..0x10000 becomes an index of 0..127 around 64. Pan 0 gives table[0], -10000,
  // which is fully left; 0x10000 gives index 127 and +10000, fully right. The default 0x7FFF gives
  // index 63 and table[126], -7, which the test below turns into an exact centre.
  const uint32_t i = (s.pan * 127 + 0x8000) / 65536;
  int32_t pan = 0;
  if (i < 64) {
    pan = table[2 * i];
  } else if (i > 64) {
    pan = -table[2 * (127 - i)];
  }
  if (pan > -25 && pan < 25) pan = 0;
  s.soundBuffer->SetPan(pan);
  // 0x7FFF picks entry 127, no attenuation; 0x3FFF picks entry 63, -609, or about 6 dB down.
  s.soundBuffer->SetVolume(table[std::min(s.volume, 0x7FFFu) * 127 / 0x7FFF]);
}

void ReadCursors(DirectSoundTrack& s, uint32_t* play, uint32_t* write) {
  *play = *write = 0;
  s.soundBuffer->GetCurrentPosition(play, write);
}

// Starts the buffer looping and sees its play cursor move; a device that does not start is
// asked again every 50 ms, for a bounded time.
void StartPlayback(DirectSoundTrack& s) {
  s.playing = 1;
  Play(s);
  s.paused = 0;
  const uint32_t start = ReadMilliseconds();
  uint32_t t0 = start;
  uint32_t p0 = 0, write = 0;
  ReadCursors(s, &p0, &write);
  for (;;) {
    ReadCursors(s, &s.lastPlayCursor, &s.lastWriteCursor);
    // From the start of the buffer it is on its way; in mid-buffer, once the cursor moves.
    if (s.lastPlayCursor <= s.unitBytes || s.lastPlayCursor != p0) break;
    const uint32_t now = ReadMilliseconds();
    if (now - start >= kStartPollMs) break;
    // Playing is asked for again and the cursor's present place becomes the new mark, so the next
    // 50 ms are judged by themselves.
    if (now - t0 > 50) {
      Play(s);
      t0 = now;
      p0 = s.lastPlayCursor;
    }
    Sleep(1);
  }
  // Taken after the wait, so that Ready does not count the time spent starting as a gap.
  s.lastCheckMs = ReadMilliseconds();
}

// The way forward round the ring from last to x: in a ring of 1000, from 900 to 100 is 200. Equal
// positions give 0, never a whole ring.
uint32_t Distance(uint32_t x, uint32_t last, uint32_t size) {
  return x >= last ? x - last : x + size - last;
}

// The device caught up with what was written: half a buffer of silence ahead of it. Where the
// writer is still ahead of the write cursor, the silence follows what is written, which is
// played first (at the end of a movie it is the last of its sound).
void Resync(SoundTrack* track, DirectSoundTrack& s, uint32_t writeCursor) {
  track->underrun = 1;
  // The writer counts as ahead only within the last tenth of the ring: with a buffer of 106496 and
  // a threshold of 95846, less than 10650 bytes past the write cursor. Anything farther is taken
  // as a writer that was overtaken.
  const bool writerAhead =
      Distance(s.writePos, writeCursor, s.bufferSize) < s.bufferSize - s.resyncThreshold;
  const uint32_t from = writerAhead ? s.writePos : writeCursor;
  Silence(s, from, s.bufferSize / 2, 0);
  s.writePos = (from + s.bufferSize / 2) % s.bufferSize;
}

// The margin keeps the writer from reaching the play cursor, where a full ring would look like an
// empty one. Rounding down to 4 bytes keeps whole sample frames in every format the driver opens:
// a distance of 5001 gives 3976.
uint32_t FreeSpace(uint32_t distance) {
  return distance < kMargin ? 0 : (distance - kMargin) & ~3u;
}

uint32_t Ready(SoundTrack* track) {
  DirectSoundTrack& s = *DirectSoundState(track);
  if (s.paused || !track->deviceOn) return 0;
  if (!s.playing) return 1;  // the first fill writes the grant from offset 0 on
  uint32_t play = 0, write = 0;
  ReadCursors(s, &play, &write);
  // Both cursors should advance by about the same amount. The difference is signed, as either may
  // lead, and a bad reading returns before it is stored, so the next call compares with the last
  // good one.
  const int64_t moved = int64_t{Distance(play, s.lastPlayCursor, s.bufferSize)} -
                        Distance(write, s.lastWriteCursor, s.bufferSize);
  if (std::abs(moved) > s.bufferSize / 2) return 0;  // an inconsistent reading
  s.lastPlayCursor = play;
  s.lastWriteCursor = write;
  const uint32_t now = ReadMilliseconds();
  const uint32_t gap = now - s.lastCheckMs;
  s.lastCheckMs = now;
  // After 540 ms unchecked, the cursor may have gone nearly round the 600 ms ring, and its
  // position no longer tells whether it passed the writer.
  if (gap >= s.maxGapMs) Resync(track, s, write);
  // The second pass measures again from the write position that Resync has moved; if that is still
  // too far behind, nothing is granted.
  for (int pass = 0; pass < 2; ++pass) {
    const uint32_t distance = Distance(play, s.writePos, s.bufferSize);
    const uint32_t space = FreeSpace(distance);
    // The device has nearly caught up with the writer. Judged before the margin is taken off,
    // which on a small buffer would leave no space that counts.
    if (distance >= s.resyncThreshold) {
      Resync(track, s, write);
      continue;
    }
    // A new grant must hold at least one 50 ms unit, which avoids tiny refills. While part of an
    // old grant is left, any space above 0 will do.
    if (space < s.unitBytes && (s.grant == 0 || space == 0)) return 0;
    s.grant = space;
    return 1;
  }
  return 0;
}

// Locks the whole grant but hands out only the part up to the end of the ring. With 100 bytes to
// the end and a grant of 300, the caller gets 100; after Commit the next call starts at offset 0
// with the other 200. A return of 1 must be followed by Commit, which unlocks both parts.
uint32_t GetBuffer(SoundTrack* track, uint8_t** destination, uint32_t* size) {
  DirectSoundTrack& s = *DirectSoundState(track);
  std::memset(s.lockedParts, 0, sizeof(s.lockedParts));
  if (s.grant == 0) return 0;
  if (WhileLost(s.soundBuffer, [&] {
        return s.soundBuffer->Lock(s.writePos, s.grant, &s.lockedParts[0].address,
                                   &s.lockedParts[0].bytes, &s.lockedParts[1].address,
                                   &s.lockedParts[1].bytes, 0);
      }) != kDsOk) {
    std::memset(s.lockedParts, 0, sizeof(s.lockedParts));
    return 0;
  }
  *destination = static_cast<uint8_t*>(s.lockedParts[0].address);
  *size = s.lockedParts[0].bytes;
  return s.lockedParts[0].bytes != 0 ? 1 : 0;
}

uint32_t Commit(SoundTrack* track, uint32_t bytes) {
  DirectSoundTrack& s = *DirectSoundState(track);
  // More bytes than granted would make the unsigned grant wrap.
  bytes = std::min(bytes, s.grant);
  s.writePos = (s.writePos + bytes) % s.bufferSize;
  s.grant -= bytes;
  s.soundBuffer->Unlock(s.lockedParts[0].address, s.lockedParts[0].bytes, s.lockedParts[1].address,
                        s.lockedParts[1].bytes);
  std::memset(s.lockedParts, 0, sizeof(s.lockedParts));
  // The device starts only once the whole first grant is written, so it has sound in hand from the
  // beginning.
  if (!s.playing && s.grant == 0 && !s.paused) StartPlayback(s);
  return 1;
}

uint32_t SetVolume(SoundTrack* track, uint32_t volume) {
  DirectSoundTrack& s = *DirectSoundState(track);
  s.volume = std::min(volume, 0x7FFFu);
  ApplyLevels(s);
  return 1;
}

uint32_t SetPan(SoundTrack* track, uint32_t pan) {
  DirectSoundTrack& s = *DirectSoundState(track);
  s.pan = std::min(pan, 0x10000u);
  ApplyLevels(s);
  return 1;
}

uint32_t Pause(SoundTrack* track, uint32_t paused) {
  DirectSoundTrack& s = *DirectSoundState(track);
  if (paused) {
    if (s.playing) s.soundBuffer->Stop();
    s.paused = 1;
    return 1;
  }
  // If the first fill is unfinished, only the flag is cleared and Commit starts playback later. A
  // fill completed during the pause left grant at 0, so playback starts here.
  if (s.playing || s.grant == 0) StartPlayback(s);
  s.paused = 0;
  return 0;
}

uint32_t SetOn(SoundTrack* track, uint32_t on) {
  DirectSoundTrack& s = *DirectSoundState(track);
  if (on && !track->deviceOn) {
    // Turning on goes back to the state after opening: not playing, writing from offset 0, with
    // the first grant to fill.
    s.playing = 0;
    track->deviceOn = 1;
    s.writePos = 0;
    s.grant = s.initialGrant;
  } else if (!on && track->deviceOn) {
    s.soundBuffer->Stop();
    const uint32_t start = ReadMilliseconds();
    uint32_t status = 0;
    // The wait is bounded, so a device that keeps reporting that it plays cannot hang the caller.
    while (s.soundBuffer->GetStatus(&status) == kDsOk && (status & platform::kDsbStatusPlaying) &&
           ReadMilliseconds() - start < kStopPollMs) {
      Sleep(1);
    }
    // The play cursor returns to where the next first fill begins, and old sound beyond that fill
    // is wiped.
    s.soundBuffer->SetCurrentPosition(0);
    Silence(s, 0, 0, platform::kDsbLockEntireBuffer);
    track->deviceOn = 0;
  }
  return track->deviceOn;
}

uint32_t SetChannelMap(SoundTrack* track, const uint32_t* channels, uint32_t count) {
  DirectSoundTrack& s = *DirectSoundState(track);
  s.channelMapCount = std::min(count, 8u);
  if (channels != nullptr) std::memcpy(s.channelMap, channels, s.channelMapCount * 4);
  ApplyLevels(s);
  return 1;
}

uint32_t SetChannelVolumes(SoundTrack* track, const uint32_t* channels, const uint32_t* volumes,
                           uint32_t count) {
  DirectSoundTrack& s = *DirectSoundState(track);
  s.channelVolumeCount = std::min(count, 8u);
  for (uint32_t i = 0; i < s.channelVolumeCount; ++i) {
    s.channelVolumeIds[i] = channels != nullptr ? channels[i] : 0;
    // Without a list of volumes each channel gets 0x7FFF, which the table turns into 0, no
    // attenuation.
    const uint32_t v = volumes != nullptr ? std::min(volumes[i], 0x7FFFu) : 0x7FFF;
    s.channelVolumes[i] = DecibelTable()[v * 127 / 0x7FFF];
  }
  ApplyLevels(s);
  return 1;
}

// The buffer is released before the reference, because the last reference may release the object
// that made it. Clearing driverData lets a second Close return at once.
void Close(SoundTrack* track) {
  DirectSoundTrack* s = DirectSoundState(track);
  if (s == nullptr) return;
  if (s->soundBuffer != nullptr) {
    s->soundBuffer->Stop();
    s->paused = 1;
    s->soundBuffer->Release();
    s->soundBuffer = nullptr;
    DropReference();
  }
  MemFree(s);
  track->driverData = nullptr;
}

int OpenDirectSound(SoundTrack* track, uint32_t sampleRate, uint32_t bits, uint32_t channels,
                    uint32_t, const MovieLength* movie) {
  std::memset(track, 0, sizeof(*track));
  // The rate limit keeps rate times 4, the bytes per second of 16-bit stereo, within 32 bits.
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || sampleRate == 0 ||
      sampleRate > 0xFFFFFFFFu / 4) {
    return 0;
  }
  if (!InitDirectSound()) return 0;
  auto* s = static_cast<DirectSoundTrack*>(MemAlloc(sizeof(DirectSoundTrack)));
  if (s == nullptr) {
    DropReference();
    return 0;
  }
  std::memset(s, 0, sizeof(*s));
  s->sampleRate = s->frequency = sampleRate;
  s->bitsPerSample = s->bits = bits;
  s->channelCount = s->channels = channels;
  const platform::WaveFormat format = platform::PcmFormat(sampleRate, bits, channels);
  const uint32_t bytesPerSecond = format.averageBytesPerSecond;
  // For 44100 Hz, 16-bit stereo, 176400 bytes per second, 600 ms is 105840, rounded up to 106496;
  // the 50 ms unit is 8820, rounded up to 8960.
  s->bufferSize = static_cast<uint32_t>((uint64_t{bytesPerSecond} * 600 / 1000 + 1023) & ~1023u);
  s->unitBytes = static_cast<uint32_t>((uint64_t{bytesPerSecond} * 50 / 1000 + 255) & ~255u);
  s->resyncThreshold = static_cast<uint32_t>(uint64_t{s->bufferSize} * 90 / 100);
  s->maxGapMs = 540;
  track->underrun = 0;
  track->latencyMs = 0;
  const bool hasLength =
      movie != nullptr && movie->rateNumerator != 0 && movie->rateDenominator != 0;
  // The first fill is the movie's own amount when its rate is known, else one unit, and never more
  // than the ring holds.
  s->initialGrant =
      std::min(hasLength ? MovieSoundBytes(movie, bytesPerSecond, format.blockAlign) : s->unitBytes,
               s->bufferSize);

  DirectSound* object = shared.object;
  if (shared.primaryPending) {
    platform::SoundBufferDesc primary;
    primary.flags = platform::kDsbCapsPrimaryBuffer;
    DirectSoundBuffer* buffer = nullptr;
    if (object->CreateSoundBuffer(primary, &buffer) == kDsOk && buffer != nullptr) {
      shared.primaryBuffer = buffer;
      buffer->SetFormat(format);
      buffer->Play(platform::kDsbPlayLooping);
    }
    // Cleared even when no primary buffer was made; the track plays without it, and later opens do
    // not try again for this object.
    shared.primaryPending = false;
  }
  platform::SoundBufferDesc desc;
  desc.flags = platform::kDsbCapsCtrlFrequency | platform::kDsbCapsCtrlPan |
               platform::kDsbCapsCtrlVolume | platform::kDsbCapsGlobalFocus |
               platform::kDsbCapsGetCurrentPosition2;
  desc.bufferBytes = s->bufferSize;
  desc.format = &format;
  if (object == nullptr || object->CreateSoundBuffer(desc, &s->soundBuffer) != kDsOk ||
      s->soundBuffer == nullptr) {
    MemFree(s);
    DropReference();
    return 0;
  }
  track->driverData = s;
  track->chunkSourceBytes = bits == 16 ? s->unitBytes : 2 * s->unitBytes;
  s->volume = s->pan = 0x7FFF;
  ApplyLevels(*s);
  // The first fill may be shorter than the ring, so the rest must be silent before the device
  // loops over it.
  Silence(*s, 0, 0, platform::kDsbLockEntireBuffer);
  s->writePos = 0;
  s->playing = 0;
  s->paused = 0;
  // Ready grants nothing before playback starts, so the first GetBuffer relies on this value.
  s->grant = s->initialGrant;
  track->deviceOn = 1;
  track->Ready = Ready;
  track->GetBuffer = GetBuffer;
  track->Commit = Commit;
  track->SetVolume = SetVolume;
  track->SetPan = SetPan;
  track->Pause = Pause;
  track->SetOn = SetOn;
  track->Close = Close;
  track->SetChannelMap = SetChannelMap;
  track->SetChannelVolumes = SetChannelVolumes;
  return 1;
}

}  // namespace

const std::array<int16_t, 128>& DecibelTable() {
  static const std::array<int16_t, 128> table = [] {
    std::array<int16_t, 128> t{};
    // Set by hand, because the logarithm of 0 is not finite. Entry 1 comes to -4208 and entry 127
    // to 0.
    t[0] = -10000;
    for (int i = 1; i < 128; ++i) {
      t[i] = static_cast<int16_t>(std::lround(2000 * std::log10(i / 127.0)));
    }
    return t;
  }();
  return table;
}

OpenSoundDeviceFn DirectSoundProvider(void* argument) {
  auto* object = static_cast<DirectSound*>(argument);
  // A caller's object replaces the one in use; null asks for one of the driver's own, which
  // an object it already made is.
  if (object != shared.object && !(object == nullptr && shared.ownsObject)) {
    shared.object = object;
  }
  if (object != nullptr) {
    shared.ownsObject = false;
  } else {
    shared.ownsObject = true;
    if (shared.create == nullptr) {
      platform::SoundLibraries& libraries = *platform::GetPlatform().soundLibraries;
      // The library and its function stay in the shared state, so later calls do not load them
      // again.
      if (shared.library == nullptr) shared.library = libraries.LoadLibrary("DSOUND.DLL");
      if (shared.library != nullptr) {
        shared.create = reinterpret_cast<platform::DirectSoundCreateFn>(
            libraries.GetProcAddress(shared.library, "DirectSoundCreate"));
      }
    }
    if (shared.create == nullptr) return nullptr;
  }
  // A trial run: an object of the driver's own is made and, with no track open, released again.
  // Each open then takes its own reference.
  if (!InitDirectSound()) return nullptr;
  DropReference();
  return OpenDirectSound;
}

}  // namespace vexa
