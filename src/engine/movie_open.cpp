#include "engine/movie_open.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/memory.h"
#include "engine/frame_cycle.h"
#include "engine/movie_sound.h"
#include "engine/open_settings.h"
#include "input/client_priority.h"
#include "input/file_reader.h"
#include "platform/milliseconds.h"

namespace vexa {

namespace {

constexpr char kOutOfMemory[] = "Out of memory.";

ServiceThread* readingThread = nullptr;
ServiceThread* soundThread = nullptr;

uint32_t PollReading(ServiceClient* client, uint32_t tick) {
  const auto* movie = static_cast<const Movie*>(client->context);
  return ReadingClientPriority(movie->input, movie->readTick, tick);
}
void RunReading(ServiceClient* client, uint32_t tick) {
  auto* movie = static_cast<Movie*>(client->context);
  movie->input.backgroundStep(&movie->input);
  movie->readTick = tick;
}
uint32_t PollSound(ServiceClient* client, uint32_t tick) {
  return SoundClientPriority(static_cast<const Movie*>(client->context)->soundTick, tick);
}
void RunSound(ServiceClient* client, uint32_t tick) {
  auto* movie = static_cast<Movie*>(client->context);
  FeedSound(movie);
  movie->soundTick = tick;
}

// Starts the thread (creating it first when there is none) and registers the client with it.
void Serve(ServiceThread*& thread, uint32_t ticksPerSecond, ServiceClient* client,
           ClientPollOp poll, ClientRunOp run, Movie* movie) {
  if (thread == nullptr) thread = CreateServiceThread(ticksPerSecond);
  if (thread == nullptr) return;
  StartServiceThread(thread);
  RegisterClient(thread, client, poll, run, movie);
}

// The input the header was read through, moved into the movie once its block exists. Only what
// opening and the header reads have set is carried over.
void MoveInput(InputService* to, InputService* from) {
  to->readDirect = from->readDirect;
  to->readBuffered = from->readBuffered;
  to->roundBufferSize = from->roundBufferSize;
  to->setUpBuffer = from->setUpBuffer;
  to->backgroundStep = from->backgroundStep;
  to->close = from->close;
  to->handle = from->handle;
  to->borrowed = from->borrowed;
  to->baseOffset = from->baseOffset;
  to->filePosition = from->filePosition;
  to->readPosition = from->readPosition;
  to->fillTarget = from->fillTarget.load();
  to->readTime = from->readTime;
  from->handle = -1;
}

void CloseInput(InputService* input) {
  if (input->close != nullptr) input->close(input);
}

// The slots a batch writes, before the movie exists to hold them.
struct MovieBlocks {
  void* changedMap = nullptr;
  void* historyRings[7] = {};
  void* soundTracks = nullptr;
  void* playedTracks = nullptr;
  void* trackPackets = nullptr;
  void* decoderBuffers[kBundleCount] = {};
  void* frameIndex = nullptr;
  void* trackTables[3] = {};
};

// Registers a size that may not fit 32 bits; false when it does not.
bool Register(void** slot, uint64_t bytes) {
  if (bytes > 0xFFFFFFF0u) return false;
  AllocBatchRegister(slot, static_cast<uint32_t>(bytes));
  return true;
}

uint32_t DisplayOptionKept(uint32_t flags, uint32_t videoFlags) {
  const uint32_t given = (flags & MOVIE_DISPLAY_OPTION) >> MOVIE_DISPLAY_OPTION_SHIFT;
  const uint32_t option = given == kDisplayNone ? 0
                          : given != 0
                              ? given
                              : (videoFlags & VIDEO_DISPLAY_OPTION) >> MOVIE_DISPLAY_OPTION_SHIFT;
  return option == kDisplayNone ? 0 : option;
}

// Releases what the picture and frame-data steps allocated, then the movie itself.
void ReleaseMovie(Movie* movie) {
  if (movie->memoryData != nullptr && (movie->flags & MOVIE_SOURCE_MEMORY) == 0) {
    MemFree(movie->memoryData);
  }
  MemFree(movie->readBuffer);
  MemFree(movie->pictureBuffers[0]);
  std::destroy_at(movie);
  std::memset(static_cast<void*>(movie), 0, sizeof(Movie));
  MemFree(movie);
}

Movie* Fail(Movie* movie, InputService* input, const char* message) {
  SetOpenError(message);
  if (input != nullptr) CloseInput(input);
  if (movie != nullptr) ReleaseMovie(movie);
  return nullptr;
}

// Reads count bytes with direct reads that go on where the last one stopped.
bool ReadOn(InputService* input, void* destination, uint64_t count) {
  return input->readDirect(input, kContinueReading, destination, static_cast<uint32_t>(count)) ==
         count;
}

}  // namespace

ServiceThread* EngineReadingThread() {
  return readingThread;
}
ServiceThread* EngineSoundThread() {
  return soundThread;
}

Movie* OpenMovie(const void* source, uint32_t flags) {
  NextOpenSettings& next = GetNextOpenSettings();
  if ((flags & MOVIE_TRACK_LIST) == 0) next.ResetTracks();
  const uint32_t openStart = ReadMilliseconds();
  SetOpenError("");
  const bool fromMemory = (flags & MOVIE_SOURCE_MEMORY) != 0;
  const auto* image = static_cast<const uint8_t*>(source);

  // The input lives here until the movie's block exists.
  auto opened = std::make_unique<InputService>();
  InputService* input = nullptr;
  uint8_t headerBytes[kMovieHeaderBytes] = {};
  if (fromMemory) {
    if (image == nullptr) return Fail(nullptr, nullptr, "Error opening file.");
    std::memcpy(headerBytes, image, kMovieHeaderBytes);
  } else {
    if (source == nullptr || !OpenFileReader(opened.get(), source, flags)) {
      if (GetOpenError()[0] == '\0') SetOpenError("Error opening file.");
      return nullptr;
    }
    input = opened.get();
    if (input->readDirect(input, 0, headerBytes, kMovieHeaderBytes) != kMovieHeaderBytes) {
      headerBytes[0] = 0;  // too short to be a video
    }
  }
  MovieHeader header;
  ParseMovieHeader(headerBytes, &header);
  const uint64_t videoBytes = uint64_t{header.sizeField} + 8;
  MovieImage checked;
  if (const char* error =
          fromMemory ? CheckMovieImage(image, videoBytes, &checked) : CheckMovieHeader(header)) {
    return Fail(nullptr, input, error);
  }
  if (!fromMemory && LayoutBytes(header) > videoBytes) {
    return Fail(nullptr, input, "The file's frame index is incomplete.");
  }

  // Sizes, flags and rate.
  const PlaneSizes planes = ComputePlaneSizes(header.width, header.height);
  const uint64_t lumaBytes = uint64_t{planes.lumaWidth} * planes.lumaHeight;
  const uint64_t pictureBytes = lumaBytes + uint64_t{2} * planes.chromaWidth * planes.chromaHeight;
  const uint32_t mapWidth = planes.lumaWidth / 16;
  const uint64_t mapCount = uint64_t{mapWidth} * (planes.lumaHeight / 16);
  uint32_t kept = ((header.videoFlags & VIDEO_GRAYSCALE) | flags) & ~MOVIE_DISPLAY_OPTION;
  if ((header.videoFlags & VIDEO_ALPHA) == 0) kept &= ~MOVIE_ALPHA;
  const uint32_t option = DisplayOptionKept(flags, header.videoFlags);
  kept |= option << MOVIE_DISPLAY_OPTION_SHIFT | RevisionFlags(header);
  uint64_t width = header.width, height = header.height;
  if (option == 1 || option == 2 || option == 4 || option == 5) height *= 2;
  if (option == 3 || option == 4 || option == 5) width *= 2;
  uint32_t rateNumerator = header.rateNumerator, rateDenominator = header.rateDenominator;
  if ((flags & MOVIE_RATE_OVERRIDE) && next.rateNumerator != -1) {
    rateNumerator = static_cast<uint32_t>(next.rateNumerator);
    rateDenominator = static_cast<uint32_t>(next.rateDenominator);
    next.rateNumerator = -1;
  }
  const uint32_t wholeFps = WholeFps(header.rateNumerator, header.rateDenominator);
  const uint32_t requestedTracks = next.trackCount;
  const uint32_t trackRecords = std::max(requestedTracks, 1u);
  uint32_t requestedIds[kMaxNextTracks];
  std::copy_n(next.trackIds, requestedTracks, requestedIds);
  if (pictureBytes > 0xFFFFFFF0u || width > 0xFFFFFFFFu || height > 0xFFFFFFFFu) {
    return Fail(nullptr, input, kOutOfMemory);
  }

  // The movie's block with its tables, rings, track records and decoder buffers.
  MovieBlocks blocks;
  bool fits = Register(&blocks.changedMap, mapCount + 16);
  for (void*& ring : blocks.historyRings) fits = fits && Register(&ring, uint64_t{4} * wholeFps);
  fits = fits && Register(&blocks.soundTracks, uint64_t{sizeof(SoundTrack)} * trackRecords) &&
         Register(&blocks.playedTracks, uint64_t{4} * trackRecords) &&
         Register(&blocks.trackPackets, uint64_t{sizeof(TrackPacket)} * header.trackCount);
  for (uint32_t b = 0; b < kBundleCount; ++b) {
    fits = fits && Register(&blocks.decoderBuffers[b],
                            BundleBufferBytes(static_cast<BundleId>(b), planes.lumaWidth));
  }
  if (!fromMemory) {
    fits = fits && Register(&blocks.frameIndex, uint64_t{4} * (uint64_t{header.indexFrames} + 1));
    for (void*& table : blocks.trackTables) {
      fits = fits && Register(&table, uint64_t{4} * header.trackCount);
    }
  }
  const uint64_t batchBytes = AllocBatchPendingTotal();
  void* block = fits ? AllocBatchAllocate(sizeof(Movie)) : nullptr;
  if (block == nullptr) {
    if (!fits) AllocBatchAllocate(0xFFFFFFFF);  // empties the registry
    return Fail(nullptr, input, kOutOfMemory);
  }
  Movie* movie = std::construct_at(static_cast<Movie*>(block));
  if (input != nullptr) {
    MoveInput(&movie->input, input);
    input = &movie->input;
  }
  movie->input.owner = movie;
  movie->memoryUsed = static_cast<uint32_t>(batchBytes + sizeof(Movie));
  movie->width = static_cast<uint32_t>(width);
  movie->height = static_cast<uint32_t>(height);
  movie->frameCount = header.frameCount;
  movie->rateNumerator = rateNumerator;
  movie->rateDenominator = rateDenominator;
  movie->flags = kept;
  movie->videoFlags = header.videoFlags;
  movie->sizeField = header.sizeField;
  movie->lumaWidth = planes.lumaWidth;
  movie->lumaHeight = planes.lumaHeight;
  movie->chromaWidth = planes.chromaWidth;
  movie->chromaHeight = planes.chromaHeight;
  movie->changedMap = static_cast<uint8_t*>(blocks.changedMap);
  movie->changedMapWidth = mapWidth;
  movie->changedMapCount = static_cast<uint32_t>(mapCount);
  movie->largestFrame = header.largestFrame;
  movie->indexFrames = header.indexFrames;
  movie->trackCount = header.trackCount;
  movie->decodedWidth = header.width;
  movie->decodedHeight = header.height;
  movie->playedTracks = static_cast<uint32_t*>(blocks.playedTracks);
  movie->trackPackets = static_cast<TrackPacket*>(blocks.trackPackets);
  movie->soundTracks = static_cast<SoundTrack*>(blocks.soundTracks);
  std::memset(movie->soundTracks, 0, sizeof(SoundTrack) * trackRecords);
  movie->fileRateNumerator = header.rateNumerator;
  movie->fileRateDenominator = header.rateDenominator;
  movie->wholeFps = wholeFps;
  for (int r = 0; r < 7; ++r) {
    movie->historyRings[r] = static_cast<uint32_t*>(blocks.historyRings[r]);
    std::memset(movie->historyRings[r], 0, uint64_t{4} * wholeFps);
  }
  for (uint32_t b = 0; b < kBundleCount; ++b) {
    movie->decoderBuffers.buffers[b] = blocks.decoderBuffers[b];
  }
  movie->decoderBuffers.lumaStride = planes.lumaWidth;

  // Tables and index: in the image, or read from the file after the header.
  if (fromMemory) {
    movie->trackBufferSizes = checked.trackTables;
    movie->trackFormats = checked.trackTables + uint64_t{4} * header.trackCount;
    movie->trackIds = checked.trackTables + uint64_t{8} * header.trackCount;
    movie->frameIndex = checked.index;
  } else {
    const uint64_t tableBytes = uint64_t{4} * header.trackCount;
    bool complete = true;
    for (void* table : blocks.trackTables) complete = complete && ReadOn(input, table, tableBytes);
    const uint64_t indexBytes = uint64_t{4} * (uint64_t{header.indexFrames} + 1);
    complete = complete && ReadOn(input, blocks.frameIndex, indexBytes);
    if (!complete) return Fail(movie, input, "The file's frame index is incomplete.");
    movie->trackBufferSizes = static_cast<uint8_t*>(blocks.trackTables[0]);
    movie->trackFormats = static_cast<uint8_t*>(blocks.trackTables[1]);
    movie->trackIds = static_cast<uint8_t*>(blocks.trackTables[2]);
    movie->frameIndex = {static_cast<uint8_t*>(blocks.frameIndex), header.indexFrames + 1};
    if (const char* error = CheckFrameIndex(header, movie->frameIndex, videoBytes)) {
      return Fail(movie, input, error);
    }
  }
  const PeakRate peak = ComputePeakRate(movie->frameIndex, header.frameCount, wholeFps);
  movie->peakRate = peak.rate;
  movie->peakFrame = peak.frame;
  const bool allKeyFrames =
      CountKeyFrames(movie->frameIndex, header.frameCount) == header.frameCount;

  // Pictures: both entries share one buffer when every frame is a key frame.
  const bool alpha = (kept & MOVIE_ALPHA) != 0;
  if (alpha) AllocBatchRegister(reinterpret_cast<void**>(&movie->alphaBuffers[0]), lumaBytes);
  if (alpha && !allKeyFrames) {
    AllocBatchRegister(reinterpret_cast<void**>(&movie->alphaBuffers[1]), lumaBytes);
  }
  if (!allKeyFrames) {
    AllocBatchRegister(reinterpret_cast<void**>(&movie->pictureBuffers[1]), pictureBytes);
  }
  const uint64_t pictureBatch = AllocBatchPendingTotal() + ((pictureBytes + 31) & ~uint64_t{31});
  movie->pictureBuffers[0] =
      static_cast<uint8_t*>(AllocBatchAllocate(static_cast<uint32_t>(pictureBytes)));
  if (movie->pictureBuffers[0] == nullptr) return Fail(movie, input, kOutOfMemory);
  if (allKeyFrames) {
    movie->pictureBuffers[1] = movie->pictureBuffers[0];
    movie->alphaBuffers[1] = movie->alphaBuffers[0];
  }
  // Pictures start black so that a damaged first frame shows the same on every run.
  std::memset(movie->pictureBuffers[0], 0, pictureBatch);
  movie->memoryUsed += static_cast<uint32_t>(pictureBatch);

  // Frame data: in the image, preloaded, or streamed through the ring.
  uint32_t readBufferBytes = movie->peakRate;
  if ((flags & MOVIE_READ_BUFFER_SIZE) && next.readBufferSize != -1) {
    readBufferBytes = static_cast<uint32_t>(next.readBufferSize);
    next.readBufferSize = -1;
  }
  uint32_t speed = 0;
  if ((flags & MOVIE_SIMULATED_SPEED) && next.readSpeed != -1) {
    speed = static_cast<uint32_t>(next.readSpeed);
    next.readSpeed = -1;
  }
  const uint32_t firstFrame = movie->frameIndex.Offset(0);
  if (fromMemory) {
    movie->memoryData = const_cast<uint8_t*>(image) + firstFrame;
  } else {
    movie->readBufferSize = input->roundBufferSize(input, readBufferBytes);
    if (movie->readBufferSize >= uint64_t{header.sizeField} * 9 / 10) {
      flags |= MOVIE_PRELOAD;
      movie->flags |= MOVIE_PRELOAD;
    }
    if (flags & MOVIE_PRELOAD) {
      const auto dataBytes = static_cast<uint32_t>(videoBytes - firstFrame);
      movie->memoryData = static_cast<uint8_t*>(MemAlloc(std::max<uint32_t>(dataBytes, 1)));
      if (movie->memoryData == nullptr) return Fail(movie, input, kOutOfMemory);
      movie->memoryUsed += dataBytes;
      input->setUpBuffer(input, nullptr, 0, static_cast<uint32_t>(videoBytes), speed);
      input->readBuffered(input, 0, firstFrame, movie->memoryData, dataBytes);
      CloseInput(input);
      input->readTime = 0;
      movie->readBufferSize = 0;
    } else {
      AllocBatchRegister(reinterpret_cast<void**>(&movie->packetBuffer), header.largestFrame);
      const uint64_t readBatch =
          AllocBatchPendingTotal() + ((uint64_t{movie->readBufferSize} + 31) & ~uint64_t{31});
      movie->readBuffer = static_cast<uint8_t*>(AllocBatchAllocate(movie->readBufferSize));
      if (movie->readBuffer == nullptr) return Fail(movie, input, kOutOfMemory);
      movie->memoryUsed += static_cast<uint32_t>(readBatch);
      input->setUpBuffer(input, movie->readBuffer, movie->readBufferSize,
                         static_cast<uint32_t>(videoBytes), speed);
    }
  }

  movie->changedMap[movie->changedMapCount] = 0;
  movie->currentFrame = 0xFFFFFFFF;
  movie->lateLimit = rateNumerator == 0
                         ? 2000
                         : static_cast<uint32_t>(uint64_t{2000} * rateDenominator / rateNumerator);
  GotoFrame(movie, 1);
  movie->openTime = ReadMilliseconds() - openStart;

  // Tracks: the requested identifiers in order, each the first file track that carries it.
  movie->playedTrackCount = 0;
  for (uint32_t r = 0; r < requestedTracks && header.trackCount != 0; ++r) {
    for (uint32_t t = 0; t < header.trackCount; ++t) {
      if (LoadLE32(movie->trackIds + uint64_t{4} * t) == requestedIds[r]) {
        movie->playedTracks[movie->playedTrackCount++] = t;
        break;
      }
    }
  }
  next.ResetTracks();
  OpenSoundTracks(movie);
  if (movie->playedTrackCount != 0) {
    movie->soundRunning = 1;
    Serve(soundThread, kSoundTicksPerSecond, &movie->soundClient, PollSound, RunSound, movie);
  }
  if ((flags & MOVIE_NO_READ_THREAD) == 0 && movie->memoryData == nullptr) {
    Serve(readingThread, kReadingTicksPerSecond, &movie->input.client, PollReading, RunReading,
          movie);
  }
  if (!fromMemory) InstallInputLocks(&movie->input);
  if (movie->memoryData == nullptr && (flags & MOVIE_NO_INITIAL_FILL) == 0) {
    for (;;) {
      const uint32_t got = input->backgroundStep(input);
      if (got == 0) break;
    }
  }
  return movie;
}

void CloseMovie(Movie* movie) {
  if (movie == nullptr) return;
  AccountPendingTime(movie);
  movie->paused = 1;
  PauseSoundTracks(movie, 1);
  if (movie->framesDecoded != 0 && movie->playedTrackCount != 0) FeedSound(movie);

  ServiceClient* reading = movie->input.client.lock != nullptr ? &movie->input.client : nullptr;
  ServiceClient* sound = movie->soundClient.lock != nullptr ? &movie->soundClient : nullptr;
  if (reading != nullptr || sound != nullptr) {
    const uint32_t destroyed = UnregisterClients(readingThread, reading, soundThread, sound, true);
    if (destroyed & kReadingThreadDestroyed) readingThread = nullptr;
    if (destroyed & kSoundThreadDestroyed) soundThread = nullptr;
  }
  CloseSoundTracks(movie);
  if (movie->memoryData == nullptr) CloseInput(&movie->input);
  ReleaseMovie(movie);
}

}  // namespace vexa
