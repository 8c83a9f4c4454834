/*
 * Builds a movie from a file or from an image in memory, and takes it down again. OpenMovie runs
 * its steps in a fixed order: read the header, work out a plan, allocate the movie with its
 * tables, read the tables and index, allocate the pictures, set up the frame data, then load frame
 * 1 and start the services. A step that fails hands its message to Fail, which closes the input
 * and frees what exists so far. A null input stands for a memory source throughout. The reading
 * and sound threads are shared by the open movies through two file-level pointers.
 */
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
#include "video/video_frame.h"

namespace vexa {

namespace {

constexpr char kOutOfMemory[] = "Out of memory.";

// Null while there is no such thread. Serve and CloseMovie change these pointers without taking a
// lock here, so opening and closing have to take turns.
ServiceThread* readingThread = nullptr;
ServiceThread* soundThread = nullptr;

// Runs with RunReading as a pair: the poll ranks the movie by its input and the tick of its last
// step, which the run leaves in readTick. The sound pair below does the same with soundTick.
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
  // Without a thread the open still succeeds; the client is simply not registered.
  if (thread == nullptr) return;
  StartServiceThread(thread);
  RegisterClient(thread, client, poll, run, movie);
}

// The input the header was read through, moved into the movie once its block exists. Only what
// opening and the header reads have set is carried over.
void MoveInput(InputService* to, InputService* from) {
  // Copied field by field because the input holds atomics, which cannot be copied as a whole;
  // fillTarget goes through load for that reason. A new field that opening or the header reads set
  // has to be added here, or the movie loses it.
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
  // Leaves the movie's input as the one holder of the handle.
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
  // Tested before the cast, which would keep only the low 32 bits: a request of 4 GiB + 64 bytes
  // would otherwise be registered as 64 bytes.
  if (bytes > 0xFFFFFFF0u) return false;
  AllocBatchRegister(slot, static_cast<uint32_t>(bytes));
  return true;
}

// The caller's option wins over the file's. A given 3 stays 3, a given 0 takes what the file's
// video flags say, and a given kDisplayNone yields 0 even when the file asks for an option.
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
  // Frame data from a memory source lies in the caller's image and is not ours to free; a
  // preloaded copy is.
  if (movie->memoryData != nullptr && (movie->flags & MOVIE_SOURCE_MEMORY) == 0) {
    MemFree(movie->memoryData);
  }
  MemFree(movie->readBuffer);
  // One free covers the whole picture batch, since the second picture, the alpha planes and
  // sameBlocks were allocated together with picture 0. In the same way packetBuffer goes with
  // readBuffer, and the tables go with the movie's own block.
  MemFree(movie->pictureBuffers[0]);
  // The members are destroyed before the bytes are zeroed, as destructors need them intact. The
  // block is freed last because the pointers used above are stored in it.
  std::destroy_at(movie);
  std::memset(static_cast<void*>(movie), 0, sizeof(Movie));
  MemFree(movie);
}

Movie* Fail(Movie* movie, InputService* input, const char* message) {
  // ReadHeader may return the stored error text itself; that text is already in place and must not
  // be copied onto itself.
  if (message != GetOpenError()) SetOpenError(message);
  // Closed before the release, because after MoveInput the input is part of the movie's block.
  if (input != nullptr) CloseInput(input);
  if (movie != nullptr) ReleaseMovie(movie);
  return nullptr;
}

// Reads count bytes with direct reads that go on where the last one stopped.
bool ReadOn(InputService* input, void* destination, uint64_t count) {
  return input->readDirect(input, kContinueReading, destination, static_cast<uint32_t>(count)) ==
         count;
}

// What the header and the open's arguments make of the movie, before its block exists.
struct MoviePlan {
  MovieHeader header;
  MovieImage image;  // the checked image, from memory only
  PlaneSizes planes;
  uint64_t lumaBytes, pictureBytes;
  uint32_t mapWidth;
  uint64_t mapCount;
  uint32_t flags;  // as kept
  MovieOutputSize output;
  uint32_t rateNumerator, rateDenominator;
  uint32_t wholeFps;
  // requestedTracks may be 0 while trackRecords is at least 1, so that the frame clock can read
  // soundTracks[0].clockFactor in a movie without sound.
  uint32_t requestedTracks, trackRecords;
  uint32_t requestedIds[kMaxNextTracks];
};

// The header: copied from the image, or read through the opened input (set on success).
// Returns a message, or null.
const char* ReadHeader(const void* source, uint32_t flags, InputService* opened,
                       InputService** input, uint8_t* headerBytes) {
  if (flags & MOVIE_SOURCE_MEMORY) {
    if (source == nullptr) return "Error opening file.";
    std::memcpy(headerBytes, source, kMovieHeaderBytes);
    return nullptr;
  }
  // The reader's own message is preferred, and the general one serves when it left none. OpenMovie
  // clears the stored message beforehand, so a text found here comes from this open.
  if (source == nullptr || !OpenFileReader(opened, source, flags)) {
    return GetOpenError()[0] == '\0' ? "Error opening file." : GetOpenError();
  }
  *input = opened;
  // The caller's input pointer is already set here, so Fail closes the file if the header is then
  // refused. A short read returns no message of its own and leaves the refusal to the header
  // check.
  if (opened->readDirect(opened, 0, headerBytes, kMovieHeaderBytes) != kMovieHeaderBytes) {
    headerBytes[0] = 0;  // too short to be a video
  }
  return nullptr;
}

// Checks the header (with the whole image when it is in memory) and works out sizes, flags and
// rate. Returns a message, or null.
const char* PlanMovie(const uint8_t* headerBytes, const void* source, uint32_t flags,
                      NextOpenSettings& next, MoviePlan* plan) {
  MovieHeader& header = plan->header;
  ParseMovieHeader(headerBytes, &header);
  // The size field leaves out the first 8 bytes: a field of 1000 means 1008 bytes of video. The
  // sum is made in 64 bits so that a field near the 32-bit limit does not wrap.
  const uint64_t videoBytes = uint64_t{header.sizeField} + 8;
  // An image is checked whole at this point, index included. For a file only the header is known
  // yet, and ReadTables checks the index once it has been read.
  if (const char* error =
          (flags & MOVIE_SOURCE_MEMORY)
              ? CheckMovieImage(static_cast<const uint8_t*>(source), videoBytes, &plan->image)
              : CheckMovieHeader(header)) {
    return error;
  }
  if (!(flags & MOVIE_SOURCE_MEMORY) && LayoutBytes(header) > videoBytes) {
    return "The file's frame index is incomplete.";
  }
  plan->planes = ComputePlaneSizes(header.width, header.height);
  const PlaneSizes& planes = plan->planes;
  plan->lumaBytes = uint64_t{planes.lumaWidth} * planes.lumaHeight;
  plan->pictureBytes = plan->lumaBytes + uint64_t{2} * planes.chromaWidth * planes.chromaHeight;
  // One map entry stands for a 16 x 16 block of the luma plane: 640 x 480 gives 40 x 30 = 1200
  // entries.
  plan->mapWidth = planes.lumaWidth / 16;
  plan->mapCount = uint64_t{plan->mapWidth} * (planes.lumaHeight / 16);
  // The display option bits are cleared first, so that the option chosen by DisplayOptionKept can
  // be put in their place. The alpha flag survives only when the file has an alpha plane to
  // decode.
  uint32_t kept = ((header.videoFlags & VIDEO_GRAYSCALE) | flags) & ~MOVIE_DISPLAY_OPTION;
  if ((header.videoFlags & VIDEO_ALPHA) == 0) kept &= ~MOVIE_ALPHA;
  plan->flags = kept | DisplayOptionKept(flags, header.videoFlags) << MOVIE_DISPLAY_OPTION_SHIFT |
                RevisionFlags(header);
  plan->output = OutputSizeOf(header, flags);
  plan->rateNumerator = header.rateNumerator;
  plan->rateDenominator = header.rateDenominator;
  // A setting of -1 means not given. Setting it back to -1 after use makes the override hold for
  // one open; the read buffer size and speed in SetUpFrameData follow the same rule.
  if ((flags & MOVIE_RATE_OVERRIDE) && next.rateNumerator != -1) {
    plan->rateNumerator = static_cast<uint32_t>(next.rateNumerator);
    plan->rateDenominator = static_cast<uint32_t>(next.rateDenominator);
    next.rateNumerator = -1;
  }
  // Taken from the file's rate even when the playback rate is overridden, so the history rings and
  // the peak rate window keep the file's timing.
  plan->wholeFps = WholeFps(header.rateNumerator, header.rateDenominator);
  plan->requestedTracks = next.trackCount;
  plan->trackRecords = std::max(plan->requestedTracks, 1u);
  // requestedIds has room for kMaxNextTracks entries, which the settings' trackCount must not
  // exceed.
  std::copy_n(next.trackIds, plan->requestedTracks, plan->requestedIds);
  // Sides whose planes cannot be described in 32 bits need more than can be allocated.
  if (PictureBytes(header.width, header.height) > kLargestPictureBytes ||
      plan->output.width > 0xFFFFFFFFu || plan->output.height > 0xFFFFFFFFu) {
    return kOutOfMemory;
  }
  return nullptr;
}

// The movie's block with its tables, rings, track records and decoder buffers, filled in from
// the plan; null when it cannot be allocated.
Movie* AllocateMovie(const MoviePlan& plan, bool fromMemory, MovieBlocks* blocks) {
  const MovieHeader& header = plan.header;
  // The room after the last entry holds the zero that StartMovie writes there. Registration keeps
  // the address of each slot, so blocks has to stay where it is until the allocation fills the
  // slots.
  bool fits = Register(&blocks->changedMap, plan.mapCount + 16);
  for (void*& ring : blocks->historyRings) {
    fits = fits && Register(&ring, uint64_t{4} * plan.wholeFps);
  }
  fits = fits && Register(&blocks->soundTracks, uint64_t{sizeof(SoundTrack)} * plan.trackRecords) &&
         Register(&blocks->playedTracks, uint64_t{4} * plan.trackRecords) &&
         Register(&blocks->trackPackets, uint64_t{sizeof(TrackPacket)} * header.trackCount);
  for (uint32_t b = 0; b < kBundleCount; ++b) {
    fits = fits && Register(&blocks->decoderBuffers[b],
                            BundleBufferBytes(static_cast<BundleId>(b), plan.planes.lumaWidth));
  }
  if (!fromMemory) {
    // An image's tables are used where they lie, so only a file needs room for them. The index has
    // one entry more than indexFrames, which gives the last frame an end.
    fits = fits && Register(&blocks->frameIndex, uint64_t{4} * (uint64_t{header.indexFrames} + 1));
    for (void*& table : blocks->trackTables) {
      fits = fits && Register(&table, uint64_t{4} * header.trackCount);
    }
  }
  const uint64_t batchBytes = AllocBatchPendingTotal();
  void* block = fits ? AllocBatchAllocate(sizeof(Movie)) : nullptr;
  if (block == nullptr) {
    // Some slots may be registered by the time a size is refused. Left in the registry, they would
    // be filled by the next batch, when blocks no longer exists.
    if (!fits) AllocBatchAllocate(0xFFFFFFFF);  // empties the registry
    return nullptr;
  }
  // The movie holds atomics, so its lifetime has to begin with a construction before any field is
  // assigned.
  Movie* movie = std::construct_at(static_cast<Movie*>(block));
  movie->memoryUsed = static_cast<uint32_t>(batchBytes + sizeof(Movie));
  movie->width = static_cast<uint32_t>(plan.output.width);
  movie->height = static_cast<uint32_t>(plan.output.height);
  movie->frameCount = header.frameCount;
  movie->rateNumerator = plan.rateNumerator;
  movie->rateDenominator = plan.rateDenominator;
  movie->flags = plan.flags;
  movie->videoFlags = header.videoFlags;
  movie->sizeField = header.sizeField;
  movie->lumaWidth = plan.planes.lumaWidth;
  movie->lumaHeight = plan.planes.lumaHeight;
  movie->chromaWidth = plan.planes.chromaWidth;
  movie->chromaHeight = plan.planes.chromaHeight;
  movie->changedMap = static_cast<uint8_t*>(blocks->changedMap);
  movie->changedMapWidth = plan.mapWidth;
  movie->changedMapCount = static_cast<uint32_t>(plan.mapCount);
  movie->largestFrame = header.largestFrame;
  movie->indexFrames = header.indexFrames;
  movie->trackCount = header.trackCount;
  movie->decodedWidth = header.width;
  movie->decodedHeight = header.height;
  movie->playedTracks = static_cast<uint32_t*>(blocks->playedTracks);
  movie->trackPackets = static_cast<TrackPacket*>(blocks->trackPackets);
  movie->soundTracks = static_cast<SoundTrack*>(blocks->soundTracks);
  // The track records and the rings below come as raw memory without a constructor, so they are
  // zeroed by hand.
  std::memset(movie->soundTracks, 0, sizeof(SoundTrack) * plan.trackRecords);
  movie->fileRateNumerator = header.rateNumerator;
  movie->fileRateDenominator = header.rateDenominator;
  movie->wholeFps = plan.wholeFps;
  for (int r = 0; r < 7; ++r) {
    movie->historyRings[r] = static_cast<uint32_t*>(blocks->historyRings[r]);
    std::memset(movie->historyRings[r], 0, uint64_t{4} * plan.wholeFps);
  }
  for (uint32_t b = 0; b < kBundleCount; ++b) {
    movie->decoderBuffers.buffers[b] = blocks->decoderBuffers[b];
  }
  movie->decoderBuffers.lumaStride = plan.planes.lumaWidth;
  return movie;
}

// Tables and index: in the image, or read from the file after the header and checked; then the
// values derived from the index. Returns a message, or null.
const char* ReadTables(Movie* movie, InputService* input, const MoviePlan& plan,
                       const MovieBlocks& blocks) {
  const MovieHeader& header = plan.header;
  if (input == nullptr) {
    movie->trackBufferSizes = plan.image.trackTables;
    // The three tables follow each other with 4 bytes per track: for 2 tracks the formats start at
    // byte 8 and the identifiers at byte 16.
    movie->trackFormats = plan.image.trackTables + uint64_t{4} * header.trackCount;
    movie->trackIds = plan.image.trackTables + uint64_t{8} * header.trackCount;
    movie->frameIndex = plan.image.index;
  } else {
    const uint64_t tableBytes = uint64_t{4} * header.trackCount;
    bool complete = true;
    // These reads go on from where the header read stopped, so their order has to be the file's:
    // the three track tables, then the index.
    for (void* table : blocks.trackTables) complete = complete && ReadOn(input, table, tableBytes);
    const uint64_t indexBytes = uint64_t{4} * (uint64_t{header.indexFrames} + 1);
    complete = complete && ReadOn(input, blocks.frameIndex, indexBytes);
    if (!complete) return "The file's frame index is incomplete.";
    movie->trackBufferSizes = static_cast<uint8_t*>(blocks.trackTables[0]);
    movie->trackFormats = static_cast<uint8_t*>(blocks.trackTables[1]);
    movie->trackIds = static_cast<uint8_t*>(blocks.trackTables[2]);
    movie->frameIndex = {static_cast<uint8_t*>(blocks.frameIndex), header.indexFrames + 1};
    if (const char* error = CheckFrameIndex(header, movie->frameIndex)) return error;
  }
  // peakRate also serves as the default read buffer size, so this has to come before
  // SetUpFrameData.
  const PeakRate peak = ComputePeakRate(movie->frameIndex, header.frameCount, plan.wholeFps);
  movie->peakRate = peak.rate;
  movie->peakFrame = peak.frame;
  return nullptr;
}

// The two pictures (one shared when every frame is a key frame), their alpha planes and the
// record of the blocks they hold alike.
bool AllocatePictures(Movie* movie, const MoviePlan& plan) {
  // A key frame needs no earlier picture, so a movie made only of them gets by with a single
  // buffer.
  const bool allKeyFrames =
      CountKeyFrames(movie->frameIndex, movie->frameCount) == movie->frameCount;
  const bool alpha = (movie->flags & MOVIE_ALPHA) != 0;
  const auto lumaBytes = static_cast<uint32_t>(plan.lumaBytes);
  const auto pictureBytes = static_cast<uint32_t>(plan.pictureBytes);
  if (alpha) AllocBatchRegister(reinterpret_cast<void**>(&movie->alphaBuffers[0]), lumaBytes);
  if (alpha && !allKeyFrames) {
    AllocBatchRegister(reinterpret_cast<void**>(&movie->alphaBuffers[1]), lumaBytes);
  }
  if (!allKeyFrames) {
    AllocBatchRegister(reinterpret_cast<void**>(&movie->pictureBuffers[1]), pictureBytes);
  }
  AllocBatchRegister(reinterpret_cast<void**>(&movie->sameBlocks),
                     static_cast<uint32_t>(SameBlocksBytes(movie->lumaWidth, movie->lumaHeight)));
  // The size of the whole batch, with the picture rounded up to 32 bytes (100 would become 128).
  // It is taken before the allocation uses up the registered sizes, and it sets how much is
  // cleared below.
  const uint64_t pictureBatch =
      AllocBatchPendingTotal() + ((plan.pictureBytes + 31) & ~uint64_t{31});
  movie->pictureBuffers[0] = static_cast<uint8_t*>(AllocBatchAllocate(pictureBytes));
  if (movie->pictureBuffers[0] == nullptr) return false;
  if (allKeyFrames) {
    movie->pictureBuffers[1] = movie->pictureBuffers[0];
    movie->alphaBuffers[1] = movie->alphaBuffers[0];
  }
  // Pictures start black so that a damaged first frame shows the same on every run (and the
  // record claims nothing).
  std::memset(movie->pictureBuffers[0], 0, pictureBatch);
  movie->memoryUsed += static_cast<uint32_t>(pictureBatch);
  return true;
}

// Frame data: in the image, preloaded, or streamed through the ring. False when out of memory.
bool SetUpFrameData(Movie* movie, InputService* input, const void* source, uint32_t* flags,
                    NextOpenSettings& next) {
  uint32_t readBufferBytes = movie->peakRate;
  if ((*flags & MOVIE_READ_BUFFER_SIZE) && next.readBufferSize != -1) {
    readBufferBytes = static_cast<uint32_t>(next.readBufferSize);
    next.readBufferSize = -1;
  }
  uint32_t speed = 0;
  if ((*flags & MOVIE_SIMULATED_SPEED) && next.readSpeed != -1) {
    speed = static_cast<uint32_t>(next.readSpeed);
    next.readSpeed = -1;
  }
  const uint32_t firstFrame = movie->frameIndex.Offset(0);
  // The frames' bytes; the size field may claim more, which is never read.
  const uint32_t dataBytes = movie->frameIndex.Offset(movie->frameCount) - firstFrame;
  if (input == nullptr) {
    // The frames are used in place, so the caller's image has to outlive the movie.
    movie->memoryData = const_cast<uint8_t*>(static_cast<const uint8_t*>(source)) + firstFrame;
    movie->memoryBytes = dataBytes;
    return true;
  }
  const auto videoBytes =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{movie->sizeField} + 8, 0xFFFFFFFFu));
  movie->readBufferSize = input->roundBufferSize(input, readBufferBytes);
  // A ring that would hold nine tenths of the size field or more gives way to a preload: with a
  // field of 1000000, a buffer of 900000 bytes is enough.
  if (movie->readBufferSize >= uint64_t{movie->sizeField} * 9 / 10) {
    *flags |= MOVIE_PRELOAD;
    movie->flags |= MOVIE_PRELOAD;
  }
  if (*flags & MOVIE_PRELOAD) {
    movie->memoryData = static_cast<uint8_t*>(MemAlloc(std::max<uint32_t>(dataBytes, 1)));
    if (movie->memoryData == nullptr) return false;
    movie->memoryUsed += dataBytes;
    input->setUpBuffer(input, nullptr, 0, videoBytes, speed);
    // A file cut short keeps the frames before the cut; the first frame past it halts.
    movie->memoryBytes = input->readBuffered(input, 0, firstFrame, movie->memoryData, dataBytes);
    // Without this, DecodeFrame would halt on frame 1 although its bytes had arrived.
    // LoadFramePacket sets the flag again for a frame that ends beyond memoryBytes.
    input->failed = 0;
    // The file is not needed any more. CloseMovie does not close it a second time, because it
    // skips the input when memoryData is set.
    CloseInput(input);
    input->readTime = 0;
    movie->readBufferSize = 0;
    return true;
  }
  // LoadFramePacket copies a streamed frame here in one piece, so no frame may be longer than
  // largestFrame.
  AllocBatchRegister(reinterpret_cast<void**>(&movie->packetBuffer), movie->largestFrame);
  const uint64_t readBatch =
      AllocBatchPendingTotal() + ((uint64_t{movie->readBufferSize} + 31) & ~uint64_t{31});
  movie->readBuffer = static_cast<uint8_t*>(AllocBatchAllocate(movie->readBufferSize));
  if (movie->readBuffer == nullptr) return false;
  movie->memoryUsed += static_cast<uint32_t>(readBatch);
  input->setUpBuffer(input, movie->readBuffer, movie->readBufferSize, videoBytes, speed);
  return true;
}

// Loads the first frame, opens the tracks asked for and starts what serves the movie.
void StartMovie(Movie* movie, const MoviePlan& plan, uint32_t flags, uint32_t openStart,
                NextOpenSettings& next) {
  movie->changedMap[movie->changedMapCount] = 0;
  movie->currentFrame = 0xFFFFFFFF;
  // Two frame periods of lateness are tolerated, 80 ms at 25 fps.
  movie->lateLimit =
      movie->rateNumerator == 0
          ? 2000
          : static_cast<uint32_t>(uint64_t{2000} * movie->rateDenominator / movie->rateNumerator);
  // Called while playedTrackCount is still 0, so GotoFrame loads the packet without touching sound
  // tracks that are not open yet.
  GotoFrame(movie, 1);
  movie->openTime = ReadMilliseconds() - openStart;

  // Tracks: the requested identifiers in order, each the first file track that carries it.
  movie->playedTrackCount = 0;
  // With file identifiers 5, 9, 5, a request for 9 then 5 plays tracks 1 and 0. A requested
  // identifier that the file lacks is passed over, so fewer tracks may play than were asked for.
  for (uint32_t r = 0; r < plan.requestedTracks && movie->trackCount != 0; ++r) {
    for (uint32_t t = 0; t < movie->trackCount; ++t) {
      if (LoadLE32(movie->trackIds + uint64_t{4} * t) == plan.requestedIds[r]) {
        movie->playedTracks[movie->playedTrackCount++] = t;
        break;
      }
    }
  }
  next.ResetTracks();
  OpenSoundTracks(movie);
  // Registered after the tracks are open, because the sound thread may feed the movie as soon as
  // it knows the client.
  if (movie->playedTrackCount != 0) {
    movie->soundRunning = 1;
    Serve(soundThread, kSoundTicksPerSecond, &movie->soundClient, PollSound, RunSound, movie);
  }
  if ((flags & MOVIE_NO_READ_THREAD) == 0 && movie->memoryData == nullptr) {
    Serve(readingThread, kReadingTicksPerSecond, &movie->input.client, PollReading, RunReading,
          movie);
  }
  InputService* input = &movie->input;
  // Done without a reading thread as well, since ReadWhileIdle takes the lock through the input
  // for any streamed movie.
  if ((flags & MOVIE_SOURCE_MEMORY) == 0) InstallInputLocks(input);
  if (movie->memoryData == nullptr && (flags & MOVIE_NO_INITIAL_FILL) == 0) {
    // Fills the ring on the caller's thread before the open returns; a step that returns 0 ends
    // it.
    while (input->backgroundStep(input) != 0) {
    }
  }
}

}  // namespace

ServiceThread* EngineReadingThread() {
  return readingThread;
}
ServiceThread* EngineSoundThread() {
  return soundThread;
}

// Options 1 and 2 double the height, 3 the width, 4 and 5 both: 320 x 240 becomes 640 x 480 under
// option 4. PlanMovie refuses results that do not fit 32 bits.
MovieOutputSize OutputSizeOf(const MovieHeader& header, uint32_t flags) {
  const uint32_t option = DisplayOptionKept(flags, header.videoFlags);
  MovieOutputSize size{header.width, header.height};
  if (option == 1 || option == 2 || option == 4 || option == 5) size.height *= 2;
  if (option == 3 || option == 4 || option == 5) size.width *= 2;
  return size;
}

Movie* OpenMovie(const void* source, uint32_t flags) {
  NextOpenSettings& next = GetNextOpenSettings();
  if ((flags & MOVIE_TRACK_LIST) == 0) next.ResetTracks();
  const uint32_t openStart = ReadMilliseconds();
  SetOpenError("");

  // The input lives here until the movie's block exists.
  auto opened = std::make_unique<InputService>();
  InputService* input = nullptr;
  uint8_t headerBytes[kMovieHeaderBytes] = {};
  if (const char* error = ReadHeader(source, flags, opened.get(), &input, headerBytes)) {
    return Fail(nullptr, input, error);
  }
  MoviePlan plan;
  if (const char* error = PlanMovie(headerBytes, source, flags, next, &plan)) {
    return Fail(nullptr, input, error);
  }
  MovieBlocks blocks;
  Movie* movie = AllocateMovie(plan, input == nullptr, &blocks);
  if (movie == nullptr) return Fail(nullptr, input, kOutOfMemory);
  if (input != nullptr) {
    MoveInput(&movie->input, input);
    // From here on a failure has to close the movie's input, as the local one has given up its
    // handle.
    input = &movie->input;
  }
  movie->input.owner = movie;
  if (const char* error = ReadTables(movie, input, plan, blocks)) return Fail(movie, input, error);
  if (!AllocatePictures(movie, plan) || !SetUpFrameData(movie, input, source, &flags, next)) {
    return Fail(movie, input, kOutOfMemory);
  }
  StartMovie(movie, plan, flags, openStart, next);
  return movie;
}

void CloseMovie(Movie* movie) {
  if (movie == nullptr) return;
  AccountPendingTime(movie);
  movie->paused = 1;
  PauseSoundTracks(movie, 1);
  if (movie->framesDecoded != 0 && movie->playedTrackCount != 0) FeedSound(movie);

  // A client without a lock is passed as null, so that only those in service are unregistered.
  ServiceClient* reading = movie->input.client.lock != nullptr ? &movie->input.client : nullptr;
  ServiceClient* sound = movie->soundClient.lock != nullptr ? &movie->soundClient : nullptr;
  if (reading != nullptr || sound != nullptr) {
    // Both clients leave their threads before the tracks, the input and the movie go, or a thread
    // could still run on freed memory. The result tells which threads ended with this; their
    // pointers are cleared so that the next open creates new ones.
    const uint32_t destroyed = UnregisterClients(readingThread, reading, soundThread, sound, true);
    if (destroyed & kReadingThreadDestroyed) readingThread = nullptr;
    if (destroyed & kSoundThreadDestroyed) soundThread = nullptr;
  }
  CloseSoundTracks(movie);
  if (movie->memoryData == nullptr) CloseInput(&movie->input);
  ReleaseMovie(movie);
}

}  // namespace vexa
