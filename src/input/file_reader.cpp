/*
 * Reads a movie from a file descriptor, directly or through a ring that background steps fill
 * ahead of the buffered reads. The open installs these functions in the service, and the buffer
 * must be set up before the ring is used. filePosition is where the next file read starts and
 * readPosition is the next byte to deliver; the bytes held in the ring lie between them. File
 * reads and seeks after the open are made under the reading lock, while held bytes are delivered
 * without waiting for it.
 */
#include "input/file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "format/movie_flags.h"
#include "platform/file_open.h"
#include "platform/milliseconds.h"
#include "platform/platform.h"

namespace vexa {

namespace {

// The reading lock through the callbacks open installs; before then there is nothing to take.
class ReadingLock {
 public:
  ReadingLock(InputService* service, bool take) : service_(service) {
    if (take) Take();
  }
  ~ReadingLock() {
    if (taken_ && service_->lockRelease != nullptr) service_->lockRelease(service_);
  }
  ReadingLock(const ReadingLock&) = delete;
  ReadingLock& operator=(const ReadingLock&) = delete;

  void Take() {
    if (service_->lockWait != nullptr) service_->lockWait(service_);
    // Set even without a lock callback, since the buffered read's retry loop ends only once the
    // lock counts as taken.
    taken_ = true;
  }
  bool taken() const { return taken_; }

 private:
  InputService* service_;
  bool taken_ = false;
};

uint32_t Remaining(uint32_t total, uint32_t position) {
  return position < total ? total - position : 0;
}

// Reads until count bytes have come or the file ends or fails; returns the bytes read.
uint32_t ReadFile(int handle, void* destination, uint32_t count) {
  auto* bytes = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(handle, bytes + done, count - done);
    if (got > 0) {
      // A read may return fewer bytes than asked for, so the loop goes on from where it stopped;
      // an interrupted call is simply repeated.
      done += static_cast<uint32_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

// Offsets count from baseOffset, so a movie may start inside a larger file: base 1,000 and offset
// 44 seek to 1,044.
void Seek(InputService* service, uint32_t offset) {
  ::lseek(service->handle, off_t{service->baseOffset} + offset, SEEK_SET);
}

// After a file read of bytes that started at start: owe the time a device of simulatedSpeed
// would have taken beyond what the read took, and wait while anything is owed. What the wait
// overshoots stays as credit for the next read.
void SimulateSpeed(InputService* service, uint32_t start, uint32_t bytes) {
  if (service->simulatedSpeed == 0) return;
  constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
  constexpr int64_t kLeast = std::numeric_limits<int32_t>::min();
  // At 150,000 bytes per second, 30,000 bytes should take 200 ms. If the read took 50, 150 are
  // owed, and a wait of 160 leaves a credit of 10.
  int64_t debt = int64_t{service->speedDebt} + int64_t{bytes} * 1000 / service->simulatedSpeed -
                 (ReadMilliseconds() - start);
  debt = std::clamp(debt, kLeast, kMost);
  if (debt > 0) {
    platform::Clock& clock = *platform::GetPlatform().clock;
    const uint32_t from = ReadMilliseconds();
    uint32_t passed = 0;
    // The clock is read again after each sleep, so one that returns early is followed by another
    // for the rest.
    while (passed < debt) {
      clock.Sleep(static_cast<uint32_t>(debt - passed));
      passed = ReadMilliseconds() - from;
    }
    debt = std::max(debt - passed, kLeast);
  }
  service->speedDebt = static_cast<int32_t>(debt);
}

// Makes free plus held equal the buffer size again. Setting both ring pointers to the start also
// keeps the writes aligned to whole steps.
void EmptyRing(InputService* service) {
  service->free = service->bufferSize;
  service->held = 0;
  service->ringRead = service->ringWrite = service->ringStart;
}

// Passes over distance read-ahead bytes (at most those held) without delivering them.
void SkipForward(InputService* service, uint32_t distance) {
  size_t at = static_cast<size_t>(service->ringRead - service->ringStart) + distance;
  // One subtraction is enough because distance is at most the ring's size: in a 1,000-byte ring,
  // 300 bytes on from 900 is 200.
  if (at >= service->bufferSize) at -= service->bufferSize;
  service->ringRead = service->ringStart + at;
  service->readPosition += distance;
  service->free += distance;
  service->held -= distance;
}

// Delivers up to count held bytes from the ring; returns how many.
uint32_t TakeFromRing(InputService* service, uint8_t* destination, uint32_t count) {
  const uint32_t taken = std::min(service->held.load(), count);
  if (taken == 0) return 0;
  const auto tail = static_cast<uint32_t>(service->ringEnd - service->ringRead);
  const uint32_t first = std::min(taken, tail);
  std::memcpy(destination, service->ringRead, first);
  std::memcpy(destination + first, service->ringStart, taken - first);
  // When the copy ends exactly at the ring's end, first equals tail and the pointer returns to the
  // start instead of resting on ringEnd.
  service->ringRead =
      first < tail ? service->ringRead + taken : service->ringStart + (taken - first);
  service->readPosition += taken;
  service->held -= taken;
  // Raised after the copy, so a background step cannot overwrite bytes that are still being taken.
  service->free += taken;
  return taken;
}

// Goes past the ring and moves readPosition to the file's position without emptying the ring, so
// it belongs before any read-ahead. A short read shows only in the returned count; failed is not
// set.
uint32_t ReadDirect(InputService* service, uint32_t offset, void* destination, uint32_t count) {
  ReadingLock lock(service, true);
  if (offset != kContinueReading && offset != service->filePosition) {
    Seek(service, offset);
    service->filePosition = offset;
  }
  const uint32_t got = ReadFile(service->handle, destination, count);
  service->filePosition += got;
  service->readPosition = service->filePosition;
  service->fillTarget =
      std::min(Remaining(service->totalSize, service->readPosition), service->bufferSize);
  return got;
}

uint32_t ReadBuffered(InputService* service, uint32_t /*frameNumber*/, uint32_t offset,
                      void* destination, uint32_t count) {
  // A short read below sets failed, and from then on buffered reads deliver nothing, even if the
  // ring holds bytes.
  if (service->failed) return 0;
  const uint32_t start = ReadMilliseconds();
  ReadingLock lock(service, false);
  if (offset != kContinueReading && offset != service->readPosition) {
    lock.Take();
    // Up to filePosition the wanted bytes are already in the ring or next in the file: with
    // readPosition 1,000 and filePosition 5,000, offset 3,000 just drops 2,000 bytes. An offset
    // behind readPosition or past filePosition needs a seek and an empty ring.
    if (offset > service->readPosition && offset <= service->filePosition) {
      SkipForward(service, offset - service->readPosition);
    } else {
      Seek(service, offset);
      service->filePosition = service->readPosition = offset;
      EmptyRing(service);
    }
  }

  auto* bytes = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  for (;;) {
    delivered += TakeFromRing(service, bytes + delivered, count - delivered);
    if (delivered == count) break;
    // A background step may have added data while the lock was free.
    if (!lock.taken()) {
      // The ring is tried once more under the lock. If it still falls short it is empty, and the
      // file stands exactly at the next byte to deliver.
      lock.Take();
      continue;
    }
    const uint32_t rest = count - delivered;
    const uint32_t readStart = ReadMilliseconds();
    const uint32_t got = ReadFile(service->handle, bytes + delivered, rest);
    if (got < rest) service->failed = 1;
    service->filePosition += got;
    // Both positions move together because these bytes go straight to the destination and the ring
    // stays empty.
    service->readPosition += got;
    service->bytesRead += got;
    delivered += got;
    SimulateSpeed(service, readStart, got);
    service->deviceTime += ReadMilliseconds() - readStart;
    break;
  }
  service->readTime += ReadMilliseconds() - start;

  // Within one step of full counts as full.
  const uint32_t held = service->held;
  const uint32_t target =
      std::min(Remaining(service->totalSize, service->readPosition), service->bufferSize);
  // A background step needs room for a whole kReadStep, so a smaller gap might never close; taking
  // held as the target keeps it from counting as missing.
  service->fillTarget = uint64_t{held} + kReadStep > target ? held : target;
  return delivered;
}

uint32_t RoundBufferSize(InputService* /*service*/, uint32_t bytes) {
  // The largest multiple of kReadStep that fits in 32 bits; rounding a larger size up would wrap.
  constexpr uint32_t kLargest = std::numeric_limits<uint32_t>::max() / kReadStep * kReadStep;
  return bytes > kLargest ? kLargest : (bytes + kReadStep - 1) / kReadStep * kReadStep;
}

void SetUpBuffer(InputService* service, void* buffer, uint32_t bytes, uint32_t totalSize,
                 uint32_t simulatedSpeed) {
  ReadingLock lock(service, true);
  // Whole steps let the write pointer meet ringEnd exactly, so a background read never has to be
  // split at the end of the ring.
  service->bufferSize = bytes / kReadStep * kReadStep;
  service->ringStart = static_cast<uint8_t*>(buffer);
  service->ringEnd = service->ringStart + service->bufferSize;
  EmptyRing(service);
  service->totalSize = totalSize;
  service->simulatedSpeed = simulatedSpeed;
}

uint32_t BackgroundStep(InputService* service) {
  // Sampled here and again after the read, so a read that overlaps busy time at either end counts
  // as background and not as idle.
  const bool busyAtStart = service->busy != 0;
  if (service->failed) return 0;
  // Tries the lock and does not wait, so a step gives way to a buffered read. Without a lockTry
  // callback the step also reports busy.
  if (service->lockTry == nullptr || !service->lockTry(service)) {
    if (service->yield != nullptr) service->yield();
    return kLockBusy;
  }
  uint32_t result = 0;
  if (service->free >= kReadStep &&
      Remaining(service->totalSize, service->filePosition) >= kReadStep) {
    const uint32_t start = ReadMilliseconds();
    service->reading = 1;
    const uint32_t got = ReadFile(service->handle, service->ringWrite, kReadStep);
    service->reading = 0;
    // The file ends before the video does: read-ahead stops at the cut, and only a frame that
    // needs bytes beyond it fails, when it is read.
    if (got < kReadStep) service->totalSize = service->filePosition + got;
    service->bytesRead += got;
    service->filePosition += got;
    service->ringWrite += got;
    if (service->ringWrite == service->ringEnd) service->ringWrite = service->ringStart;
    service->free -= got;
    // Raised after the bytes and the write pointer are in place, because a buffered read takes
    // held bytes without the lock.
    const uint32_t held = service->held += got;
    if (held > service->highestHeld) service->highestHeld = held;
    SimulateSpeed(service, start, got);
    const uint32_t time = ReadMilliseconds() - start;
    service->deviceTime += time;
    (busyAtStart || service->busy != 0 ? service->backgroundReadTime : service->idleReadTime) +=
        time;
    result = got;
  } else {
    // Full, or only the last partial step of the file is left, which a buffered read takes.
    service->fillTarget = service->held.load();
  }
  if (service->lockRelease != nullptr) service->lockRelease(service);
  return result;
}

// A borrowed descriptor stays open for its owner. Setting the handle to -1 makes a second call
// close nothing.
void Close(InputService* service) {
  ReadingLock lock(service, true);
  if (!service->borrowed && service->handle >= 0) ::close(service->handle);
  service->handle = -1;
}

}  // namespace

int OpenFileReader(InputService* service, const void* source, uint32_t flags) {
  // Starts all fields afresh, so lock callbacks and other settings have to be stored after this
  // call.
  std::construct_at(service);
  if (flags & MOVIE_SOURCE_HANDLE) {
    const int handle = *static_cast<const int*>(source);
    // The handle's current position becomes the start of the movie. A source that cannot seek is
    // refused here, as is a position that does not fit in 32 bits.
    const off_t position = ::lseek(handle, 0, SEEK_CUR);
    if (position < 0 || position > off_t{std::numeric_limits<uint32_t>::max()}) return 0;
    service->handle = handle;
    service->borrowed = 1;
    service->baseOffset = static_cast<uint32_t>(position);
  } else {
    const int handle = platform::OpenFileForReading(static_cast<const char*>(source));
    if (handle < 0) return 0;
    struct stat status;
    // A directory can be opened for reading but not read, so it is turned away here.
    if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
      ::close(handle);
      return 0;
    }
    service->handle = handle;
  }
  service->readDirect = ReadDirect;
  service->readBuffered = ReadBuffered;
  service->roundBufferSize = RoundBufferSize;
  service->setUpBuffer = SetUpBuffer;
  service->backgroundStep = BackgroundStep;
  service->close = Close;
  return 1;
}

}  // namespace vexa
