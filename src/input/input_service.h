// The data source of a movie: a record whose first members are six operations, filled in by an
// opener (the file reader is the one the engine uses), followed by the source's state, its lock
// callbacks and its client on the reading thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "input/service_thread.h"

namespace vexa {

struct InputService;

// Reads from the source at offset (kContinueReading: where the source stands) and returns the
// bytes read.
using ReadDirectOp = uint32_t (*)(InputService* service, uint32_t offset, void* destination,
                                  uint32_t count);
// Delivers bytes from offset (kContinueReading: after the last bytes delivered), through the
// read-ahead ring where it can; returns the bytes delivered, 0 once a read came up short.
using ReadBufferedOp = uint32_t (*)(InputService* service, uint32_t frameNumber, uint32_t offset,
                                    void* destination, uint32_t count);
// A ring size the source can use for the asked one.
using RoundBufferSizeOp = uint32_t (*)(InputService* service, uint32_t bytes);
// Gives the source its ring (null and 0 for none), the video's size and the speed to simulate.
using SetUpBufferOp = void (*)(InputService* service, void* buffer, uint32_t bytes,
                               uint32_t totalSize, uint32_t simulatedSpeed);
// One read-ahead step: the bytes read, 0 when there is nothing to do, or kLockBusy.
using BackgroundStepOp = uint32_t (*)(InputService* service);
using CloseOp = void (*)(InputService* service);

using LockWaitOp = void (*)(InputService* service);
using LockTryOp = bool (*)(InputService* service);
using LockReleaseOp = void (*)(InputService* service);
using YieldOp = void (*)();

inline constexpr uint32_t kContinueReading = 0xFFFFFFFF;
inline constexpr uint32_t kLockBusy = 0xFFFFFFFF;
// The read-ahead ring is filled in steps of this many bytes; its size is a multiple of it.
inline constexpr uint32_t kReadStep = 8192;

struct InputService {
  ReadDirectOp readDirect = nullptr;
  ReadBufferedOp readBuffered = nullptr;
  RoundBufferSizeOp roundBufferSize = nullptr;
  SetUpBufferOp setUpBuffer = nullptr;
  BackgroundStepOp backgroundStep = nullptr;
  CloseOp close = nullptr;

  void* owner = nullptr;  // the movie
  // Flags and counters the reading thread changes while the movie's thread reads them, and the
  // reverse; held and free are changed by both.
  std::atomic<uint32_t> failed{0};   // a read delivered fewer bytes than asked
  std::atomic<uint32_t> reading{0};  // a background step is inside its file read
  std::atomic<uint32_t> bytesRead{0};
  std::atomic<uint32_t> busy{0};  // the engine decodes, loads or copies a frame
  std::atomic<uint32_t> deviceTime{0};
  uint32_t readTime = 0;  // milliseconds inside the two read operations
  std::atomic<uint32_t> idleReadTime{0};
  std::atomic<uint32_t> backgroundReadTime{0};
  uint32_t bufferSize = 0;  // a multiple of kReadStep; 0 = no ring
  std::atomic<uint32_t> highestHeld{0};
  std::atomic<uint32_t> fillTarget{0};  // bytes the ring should hold to count as full
  std::atomic<uint32_t> held{0};
  int handle = -1;            // a POSIX file descriptor
  uint32_t filePosition = 0;  // from the start of the video: the next byte the file delivers
  uint32_t readPosition = 0;  // the next byte the engine is given
  uint8_t* ringRead = nullptr;
  std::atomic<uint32_t> free{0};
  uint8_t* ringStart = nullptr;
  uint8_t* ringEnd = nullptr;
  uint8_t* ringWrite = nullptr;
  uint32_t borrowed = 0;    // the descriptor is the caller's and stays open
  uint32_t baseOffset = 0;  // file offset of the video's first byte
  // The video's size; lowered to where the file ends when a read-ahead step finds it shorter,
  // while the movie's thread may read it without the lock.
  std::atomic<uint32_t> totalSize{0};
  uint32_t simulatedSpeed = 0;  // bytes per second; 0 = off
  int32_t speedDebt = 0;        // milliseconds still owed to the simulation; negative = credit

  LockWaitOp lockWait = nullptr;
  LockTryOp lockTry = nullptr;
  LockReleaseOp lockRelease = nullptr;
  YieldOp yield = nullptr;
  ServiceClient client;  // the movie's client on the reading thread
};

// (held + 1) x 100 / (fillTarget + 1): how full the ring is, in percent of its target.
inline uint32_t FillLevel(const InputService& service) {
  return static_cast<uint32_t>((uint64_t{service.held.load()} + 1) * 100 /
                               (uint64_t{service.fillTarget.load()} + 1));
}

// Installs the lock callbacks on the service's reading client: wait, try, release, and a yield.
void InstallInputLocks(InputService* service);

}  // namespace vexa
