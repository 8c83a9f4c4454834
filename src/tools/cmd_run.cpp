/*
 * Plays one video through the engine without a window and reports how it went. ParseRun splits the
 * options between RunSettings and the engine's next-open settings, so it has to finish before
 * RunRun calls OpenMovie. RunRun also selects the simulated sound driver before opening, then
 * hands the movie to Play, which runs the frame loop and returns the exit code. The summary is
 * taken from the movie after playing and before it is closed.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "base/memory.h"
#include "engine/copy_frame.h"
#include "engine/frame_cycle.h"
#include "engine/movie_open.h"
#include "engine/open_settings.h"
#include "engine/statistics.h"
#include "platform/platform.h"
#include "player/summary_report.h"
#include "sound/driver_choice.h"
#include "sound/sim_sound_driver.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/decimal.h"
#include "tools/mapped_file.h"

namespace vexa::tools {

namespace {

// The 32-bit layout (B, G, R, 0) the run copies every frame into.
constexpr uint32_t kCopyFormat = 3;

// Holds what this command itself needs after parsing; speeds, buffer size and the track list go
// straight to the engine's setters. trackGiven is separate because 0 is a usable track identifier.
struct RunSettings {
  std::string path;
  uint32_t flags = 0;
  bool summary = false;
  uint32_t loops = 1;  // 0: without end
  bool trackGiven = false;
  uint32_t trackId = 0;
};

// The first three values double as indexes into kSwitchFlags in ParseRun, so they must stay first
// and in the same order as that array.
enum RunOption : int {
  kPreload,
  kNoReadThread,
  kNeverSkip,
  kFast,
  kSummary,
  kTrackId,
  kLoop,
  kReadSpeed,
  kBuffer
};

// A null last field marks a plain switch. ParseRun parses a number only for entries where that
// field is set.
constexpr OptionSpec kRunOptions[] = {
    {kPreload, "preload", 0, nullptr},      {kNoReadThread, "no-read-thread", 0, nullptr},
    {kNeverSkip, "never-skip", 0, nullptr}, {kFast, "fast", 0, nullptr},
    {kSummary, "summary", 0, nullptr},      {kTrackId, "track-id", 0, "a number"},
    {kLoop, "loop", 0, "a number"},         {kReadSpeed, "read-speed", 0, "a number"},
    {kBuffer, "buffer", 0, "a number"}};

// Reads the arguments into settings and the next-open settings; returns an exit code, or -1 to
// run.
int ParseRun(const std::vector<std::string>& arguments, RunSettings* run) {
  Arguments given;
  if (const int code = ReadArguments(kRunCommand, arguments, kRunOptions, &given); code >= 0) {
    return code;
  }
  static constexpr uint32_t kSwitchFlags[] = {MOVIE_PRELOAD, MOVIE_NO_READ_THREAD,
                                              MOVIE_NEVER_SKIP};
  for (const GivenOption& o : given.options) {
    uint32_t value = 0;
    // The limit is the largest int32_t, so the casts for the read speed and the buffer size below
    // cannot turn a value negative.
    if (o.spec->value != nullptr && !ParseDecimal(o.value, 0x7FFFFFFF, &value)) {
      return UsageError(kRunCommand, o.Name() + " needs a number");
    }
    switch (o.id()) {
      case kPreload:
      case kNoReadThread:
      case kNeverSkip:
        run->flags |= kSwitchFlags[o.id()];
        break;
      case kFast:
        // As with the other setters here, the value goes to the engine and the matching flag goes
        // into run->flags, which OpenMovie receives; the two belong together.
        SetNextRate(0, 0);
        run->flags |= MOVIE_RATE_OVERRIDE;
        break;
      case kSummary:
        run->summary = true;
        break;
      case kTrackId:
        run->trackGiven = true;
        run->trackId = value;
        SetNextTracks(1, &value);
        run->flags |= MOVIE_TRACK_LIST;
        break;
      case kLoop:
        run->loops = value;
        break;
      case kReadSpeed:
        SetNextReadSpeed(static_cast<int32_t>(value));
        run->flags |= MOVIE_SIMULATED_SPEED;
        break;
      case kBuffer:
        SetNextReadBufferSize(static_cast<int32_t>(value));
        run->flags |= MOVIE_READ_BUFFER_SIZE;
        break;
    }
  }
  if (given.operands.empty()) return UsageError(kRunCommand, "no file given");
  if (given.operands.size() > 1) {
    return UsageError(kRunCommand, "unexpected argument '" + given.operands[1] + "'");
  }
  run->path = given.operands[0];
  return -1;
}

// The player's cycle without a window: wait, decode, copy, work out the rectangles, advance.
// Damaged frames are reported as they come; a frame whose bytes are missing stops the run.
// Returns the exit code.
int Play(Movie* movie, uint32_t loops, const std::string& path) {
  platform::Clock& clock = *platform::GetPlatform().clock;
  // Four bytes a pixel, counted in 64 bits: 640 x 480 needs 1228800, while 65536 x 65536 would
  // wrap to 0 in 32 bits.
  const uint64_t bufferBytes = uint64_t{movie->width} * movie->height * 4;
  // The destructor releases the block at every return, so the early exits below need no cleanup of
  // their own. A size over 0xFFFFFFF0 skips the allocation and ends in the same message as a
  // failed one.
  struct Buffer {
    void* block;
    ~Buffer() { MemFree(block); }
  } buffer{bufferBytes > 0xFFFFFFF0u ? nullptr : MemAlloc(static_cast<uint32_t>(bufferBytes))};
  if (buffer.block == nullptr) {
    std::fprintf(stderr, "vexa run: %s: Out of memory.\n", path.c_str());
    return 1;
  }
  const auto pitch = static_cast<int32_t>(movie->width * 4);
  // The product is 64-bit because it can pass 32 bits: 100000 frames played 50000 times make
  // 5000000000. With loops at 0 it is 0, which is why the loop condition tests loops first.
  const uint64_t frames = uint64_t{movie->frameCount} * loops;
  bool damaged = false;
  for (uint64_t played = 0; loops == 0 || played < frames; ++played) {
    while (ShouldWait(movie)) clock.Sleep(1);
    // Nothing more can be played after a missing frame. The movie stays open for RunRun, which can
    // still print the summary and then closes it.
    if (DecodeFrame(movie) != 0) {
      std::fprintf(stderr, "vexa run: stopped at frame %u: the file ends early\n",
                   movie->currentFrame);
      return 3;
    }
    // Damage is reported during the first pass only, so looping does not repeat the messages. With
    // 300 frames, played reaches 300 at the start of the second pass and the test fails from there
    // on.
    if (movie->frameDamaged != 0 && played < movie->frameCount) {
      std::fprintf(stderr, "vexa run: frame %u is damaged\n", movie->currentFrame);
      damaged = true;
    }
    CopyFrameToBuffer(movie, static_cast<uint8_t*>(buffer.block), pitch, movie->height, 0, 0,
                      kCopyFormat);
    ComputeChangedRects(movie, 0);
    // Comes last because the decoding, copying and messages above all concern the current frame.
    AdvanceFrame(movie);
  }
  return damaged ? 3 : 0;
}

int RunRun(const std::vector<std::string>& arguments) {
  RunSettings run;
  if (const int code = ParseRun(arguments, &run); code >= 0) return code;
  // The simulated device plays on the platform's clock: real time outside the tests.
  SelectSoundDriver(SimSoundDriverProvider, nullptr);
  // The sound driver and the next-open settings must be in place by now.
  Movie* movie = OpenMovie(run.path.c_str(), run.flags);
  if (movie == nullptr) {
    // The engine's message for a file it cannot open gives no reason; reading it here does.
    std::string reason = GetOpenError(), system;
    MappedFile probe;
    // The system's reason replaces the engine's only when this second attempt fails too; if the
    // file can be read, the engine's message stands.
    if (!probe.Open(run.path, &system)) reason = system;
    std::fprintf(stderr, "vexa run: %s: %s\n", run.path.c_str(), reason.c_str());
    return 1;
  }
  // The player plays a missing track as silence; asked for by name here, it is a mistake.
  if (run.trackGiven && movie->playedTrackCount == 0) {
    std::fprintf(stderr, "vexa run: %s: no sound track has id %u\n", run.path.c_str(), run.trackId);
    CloseMovie(movie);
    return 1;
  }
  const int code = Play(movie, run.loops, run.path);
  // Code 1 from Play means there was no picture buffer and no frame was played, so there is
  // nothing to sum up. A run that ended with 3 still gets its summary.
  if (run.summary && code != 1) {
    PlaybackSummary summary;
    FillSummary(movie, &summary);
    std::fputs(FormatSummaryReport(summary, "None", {0, 0, 0}).c_str(), stdout);
  }
  CloseMovie(movie);
  return code;
}

}  // namespace

// The exit codes in this text are produced by Play, RunRun and the usage errors in ParseRun, so a
// change there must be repeated here.
const Command kRunCommand = {
    "run", "play a video headless on the real clock and report how it went",
    "Usage: vexa run FILE [--fast] [--summary] [--track-id ID] [--loop N] [--preload]\n"
    "                [--read-speed BYTES] [--buffer BYTES] [--no-read-thread] [--never-skip]\n"
    "Plays FILE through the playback engine as the player does, without a window: each frame\n"
    "waits for its time, is decoded and converted into a 32-bit picture in memory, and its\n"
    "sound plays on a simulated device.\n\n"
    "  --fast              as fast as possible, without waiting\n"
    "  --summary           print the playback summary at the end\n"
    "  --track-id ID       play the sound track with identifier ID (default 0)\n"
    "  --loop N            play N times (default 1; 0 plays without end)\n"
    "  --preload           read all frame data into memory first\n"
    "  --read-speed BYTES  simulate a device that reads BYTES a second\n"
    "  --buffer BYTES      the read-ahead buffer size\n"
    "  --no-read-thread    read only between frames, without the reading thread\n"
    "  --never-skip        copy every frame, even when late\n\n"
    "A damaged frame is reported on standard error with its number and playing goes on; a\n"
    "frame whose bytes are missing (the file ends early) stops the run there.\n\n"
    "Exit codes: 0 played cleanly, 3 some frames were damaged or missing, 1 the file cannot be\n"
    "opened (or there is not enough memory) or has no track ID, 2 usage.\n",
    RunRun};

}  // namespace vexa::tools
