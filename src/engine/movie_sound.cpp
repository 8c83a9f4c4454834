/*
 * Gives a movie its sound: opens a device, a ring and a decoder per played track, moves decoded
 * packets into the rings and passes them on to the devices. A packet goes through DecodeFrameAudio
 * into the ring of its track, and FeedSound later offers each ring to its device. The soundClient
 * lock guards this between the movie's thread and the sound thread, and a thread holding it may
 * take it again, as SetSoundOn does inside its callers. Opening and closing take no lock.
 * OpenSoundTracks has to run first, since the other functions rely on playedTracks and soundTracks
 * being packed in step.
 */
#include "engine/movie_sound.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/audio_packet.h"
#include "base/memory.h"
#include "engine/movie.h"
#include "platform/milliseconds.h"
#include "sound/driver_choice.h"
#include "sound/sound_ring.h"

namespace vexa {

namespace {

// Takes the lock only at the first Take, so a call that finds no track to work on never waits for
// the sound thread. Further Takes on the same object do nothing, and the destructor unlocks once.
class SoundLock {
 public:
  explicit SoundLock(Movie* movie) : client_(&movie->soundClient) {}
  ~SoundLock() {
    if (taken_) UnlockClient(client_);
  }
  SoundLock(const SoundLock&) = delete;
  SoundLock& operator=(const SoundLock&) = delete;
  void Take() {
    if (!taken_) LockClient(client_);
    taken_ = true;
  }

 private:
  ServiceClient* client_;
  bool taken_ = false;
};

// The device rate of a track: its stored rate scaled by the ratio of the rate in use to the
// file's rate when both parts of the rate in use are set.
uint32_t DeviceRate(const Movie& movie, uint32_t rate) {
  if (movie.rateNumerator == 0 || movie.rateDenominator == 0) return rate;
  // For example, a 22050 Hz track of a 15/1 file played at 30/1 gives 22050 * 1 * 30 / (15 * 1) =
  // 44100. The products are formed as doubles because they can exceed 32 bits.
  const double scaled = static_cast<double>(rate) * movie.fileRateDenominator *
                        movie.rateNumerator /
                        (static_cast<double>(movie.fileRateNumerator) * movie.rateDenominator);
  return scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::lround(scaled));
}

// Opens track j of the list; false leaves the record without a ring.
bool OpenTrack(Movie* movie, uint32_t j, OpenSoundDeviceFn open) {
  SoundTrack* track = &movie->soundTracks[j];
  const uint32_t fileTrack = movie->playedTracks[j];
  // Formats are indexed by the track's number in the file, while the sound records go by position
  // j in the played list.
  const uint32_t format = LoadLE32(movie->trackFormats + uint64_t{4} * fileTrack);
  // A track of no codec or of rate 0 cannot be played.
  if ((format & (TRACK_RDFT | TRACK_DCT)) == 0 || (format & TRACK_RATE) == 0 || open == nullptr) {
    return false;
  }
  const uint32_t rate = DeviceRate(*movie, format & TRACK_RATE);
  const uint32_t channels = (format & TRACK_STEREO) ? 2 : 1;
  const MovieLength length{movie->frameCount, movie->rateNumerator, movie->rateDenominator};
  if (!open(track, rate, (format & TRACK_16BIT) ? 16 : 8, channels, movie->flags, &length)) {
    return false;
  }
  // With all bits set, masking a size with chunkMask leaves it unchanged.
  if (track->chunkMask == 0) track->chunkMask = 0xFFFFFFFF;
  const uint32_t ringSize =
      RingSizeFor(LoadLE32(movie->trackBufferSizes + uint64_t{4} * fileTrack));
  auto* ring = static_cast<uint8_t*>(MemAlloc(ringSize));
  if (ring == nullptr) {
    // The device is already open here, so it has to be closed before the record is given up.
    track->Close(track);
    return false;
  }
  movie->memoryUsed += ringSize;
  ProcessSoundDriver().CountOpenedTrack();
  track->to8Bit = (format & TRACK_16BIT) ? 0 : 1;
  AttachRing(track, ring, ringSize);
  // The preroll counts bytes at the device rate, but the decoder below gets the stored rate: a
  // changed frame rate alters how fast the samples are played, not how they were coded.
  track->prerollBytes = PrerollBytesFor(track->latencyMs, channels, rate, ringSize);
  // RDFT wins when a track has both codec bits set.
  const bool dct = (format & TRACK_DCT) && !(format & TRACK_RDFT);
  track->decoder = CreateAudioDecoder(format & TRACK_RATE, channels, dct ? 1 : 0);
  track->endPhaseFrame =
      EndPhaseFrameFor(movie->frameCount, movie->fileRateNumerator, movie->fileRateDenominator);
  return true;
}

void StoreSink(void* context, const uint8_t* bytes, uint32_t count) {
  StoreInRing(static_cast<SoundTrack*>(context), bytes, count);
}

// The frame number the feeding goes by; the sound thread reads it while the movie's thread moves
// it on.
uint32_t FeedingFrame(Movie* movie) {
  // Relaxed order is enough, since only the number itself is read here; the ring contents are
  // guarded by the lock.
  return std::atomic_ref<uint32_t>(movie->currentFrame).load(std::memory_order_relaxed);
}

}  // namespace

void OpenSoundTracks(Movie* movie) {
  movie->soundTracks[0].clockFactor = kUnitClockFactor;
  const OpenSoundDeviceFn open = ProcessSoundDriver().open();
  uint32_t kept = 0;
  for (uint32_t j = 0; j < movie->playedTrackCount; ++j) {
    if (!OpenTrack(movie, j, open)) continue;
    SoundTrack& track = movie->soundTracks[j];
    if (track.clockFactor == 0) track.clockFactor = kUnitClockFactor;
    // Closes the gaps failed tracks leave: if the second of file tracks 4, 7 and 9 fails, the list
    // becomes 4, 9 and record 2 moves to slot 1. Records move after opening, so nothing may keep
    // the address of the old slot.
    movie->soundTracks[kept] = track;
    movie->playedTracks[kept] = movie->playedTracks[j];
    ++kept;
  }
  for (uint32_t j = kept; j < movie->playedTrackCount; ++j) {
    // The slots past the kept ones may still hold copies of pointers that now belong to a lower
    // slot.
    std::memset(&movie->soundTracks[j], 0, sizeof(SoundTrack));
  }
  movie->playedTrackCount = kept;
  // The clearing above also wiped record 0, whose clock factor has to stay set even without sound.
  if (kept == 0) movie->soundTracks[0].clockFactor = kUnitClockFactor;
}

// Returns true when every packet of a played track gave sound, and also when there was no such
// packet. A packet without sound doesn't stop the tracks after it from being decoded.
bool DecodeFrameAudio(Movie* movie, const TrackPacket* packets) {
  SoundLock lock(movie);
  bool allSound = true;
  for (uint32_t t = 0; t < movie->trackCount; ++t) {
    if (packets[t].length == 0) continue;
    for (uint32_t j = 0; j < movie->playedTrackCount; ++j) {
      if (movie->playedTracks[j] != t) continue;
      lock.Take();
      SoundTrack* track = &movie->soundTracks[j];
      bool sound = false;
      DecodeAudioPacket(track->decoder, packets[t].data, packets[t].length, StoreSink, track,
                        &sound);
      allSound = allSound && sound;
      break;
    }
  }
  return allSound;
}

void FeedSound(Movie* movie) {
  if (movie->playedTrackCount == 0) return;
  if (movie->soundTracks[movie->playedTrackCount - 1].Ready == nullptr) return;
  // When the lock is busy this feed is dropped instead of waited for, so feeding relies on being
  // called again and again.
  if (!TryLockClient(&movie->soundClient)) return;
  const uint32_t frame = FeedingFrame(movie);
  for (uint32_t j = 0; j < movie->playedTrackCount; ++j) FeedTrack(&movie->soundTracks[j], frame);
  UnlockClient(&movie->soundClient);
}

int SetSoundOn(Movie* movie, uint32_t on) {
  SoundLock lock(movie);
  int anyOn = 0;
  bool wentOff = false;
  for (uint32_t j = 0; j < movie->playedTrackCount; ++j) {
    SoundTrack* track = &movie->soundTracks[j];
    if (track->SetOn == nullptr) continue;
    lock.Take();
    if (track->SetOn(track, on ? 1 : 0) != 0) {
      anyOn = 1;
      // Only the first track to go on resets the clock fields. A caller that wants its own
      // timingBase must set it after this call.
      if (movie->soundRunning == 0) {
        movie->soundRunning = 1;
        movie->timingBase = 0;
        movie->lagCredit = 0;
      }
    } else if (movie->soundRunning != 0) {
      PrimeRingWithSilence(track);
      // soundRunning is cleared only after the loop; cleared here, it would keep the tracks that
      // follow from getting their silence.
      wentOff = true;
    }
  }
  if (wentOff) movie->soundRunning = 0;
  return anyOn;
}

// Switching off a running track primes its ring with silence, so the rings are emptied after that
// and before switching on. Holding the lock throughout keeps FeedSound on the sound thread from
// running in between.
void RestartSoundFromTheStart(Movie* movie) {
  SoundLock lock(movie);
  lock.Take();
  SetSoundOn(movie, 0);
  for (uint32_t j = 0; j < movie->playedTrackCount; ++j) EmptyRing(&movie->soundTracks[j]);
  SetSoundOn(movie, 1);
}

void CheckSoundUnderrun(Movie* movie) {
  bool skip = false;
  {
    // The driver notes underruns inside calls the sound thread makes under this lock.
    SoundLock lock(movie);
    lock.Take();
    const uint32_t frame = movie->currentFrame;
    for (uint32_t j = 0; j < movie->playedTrackCount; ++j) {
      SoundTrack& track = movie->soundTracks[j];
      if (track.underrun == 0) continue;
      // Cleared even when no restart follows, so an underrun at frame 1 or past endPhaseFrame is
      // dropped. With endPhaseFrame 280, one seen at frame 280 restarts the sound and one at 281
      // doesn't.
      track.underrun = 0;
      if (frame > 1 && static_cast<int64_t>(frame) <= track.endPhaseFrame) skip = true;
    }
  }
  if (!skip) return;
  movie->soundSkips += 1;
  // Holds off both the feeding and the background reading while this thread refills the input
  // itself. The sound lock taken above has been released by now.
  LockBothClients(&movie->soundClient, &movie->input.client);
  SetSoundOn(movie, 0);
  InputService& input = movie->input;
  if (movie->memoryData == nullptr && input.backgroundStep != nullptr) {
    while (FillLevel(input) < 90) {
      const uint32_t got = input.backgroundStep(&input);
      // Without this exit the loop would spin forever once a step reads nothing, as the fill level
      // might never reach 90.
      if (got == 0 || got == kLockBusy) break;
    }
  }
  movie->timingBase = 0;
  movie->lagCredit = 0;
  SetSoundOn(movie, 1);
  // The silence the rings now start with stands for the sound they held ahead of the next
  // frame, which is therefore due at once.
  movie->timingBase = ReadMilliseconds();
  // Moves together with timingBase: with 120 frames decoded, time is counted from now and frames
  // from 120.
  movie->timingBaseFrames = movie->framesDecoded;
  UnlockClient(&movie->input.client);
  UnlockClient(&movie->soundClient);
}

namespace {

// Calls one operation slot of every played track that fills it, under the sound lock.
void CallEveryTrack(Movie* movie, uint32_t (*SoundTrack::*slot)(SoundTrack*, uint32_t),
                    uint32_t value) {
  SoundLock lock(movie);
  for (uint32_t j = 0; j < movie->playedTrackCount; ++j) {
    SoundTrack* track = &movie->soundTracks[j];
    if (track->*slot == nullptr) continue;
    lock.Take();
    (track->*slot)(track, value);
  }
}

}  // namespace

// Leaves soundRunning and the frame clock alone, unlike SetSoundOn.
void PauseSoundTracks(Movie* movie, uint32_t paused) {
  CallEveryTrack(movie, &SoundTrack::Pause, paused);
}

void SetSoundVolume(Movie* movie, uint32_t volume) {
  CallEveryTrack(movie, &SoundTrack::SetVolume, volume);
}

// Each device is closed before its ring is freed, so it can't be left playing from freed memory.
// The sound thread must have stopped feeding this movie. playedTrackCount keeps its value, but the
// zeroed records have null slots, which FeedSound and SetSoundOn pass over.
void CloseSoundTracks(Movie* movie) {
  for (uint32_t j = 0; j < movie->playedTrackCount; ++j) {
    SoundTrack* track = &movie->soundTracks[j];
    if (track->Close != nullptr) track->Close(track);
    DestroyAudioDecoder(track->decoder);
    MemFree(track->ringStart);
    std::memset(track, 0, sizeof(SoundTrack));
  }
}

}  // namespace vexa
