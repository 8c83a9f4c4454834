#include <cstdio>
#include <string>
#include <vector>

#include "engine/copy_frame.h"
#include "engine/frame_cycle.h"
#include "engine/movie_open.h"
#include "engine/open_settings.h"
#include "engine/statistics.h"
#include "platform/platform.h"
#include "player/summary_report.h"
#include "sound/driver_choice.h"
#include "sound/sim_sound_driver.h"
#include "tools/commands.h"
#include "tools/decimal.h"

namespace vexa::tools {

namespace {

// The 32-bit layout (B, G, R, 0) the run copies every frame into.
constexpr uint32_t kCopyFormat = 3;

struct RunSettings {
  std::string path;
  uint32_t flags = 0;
  bool summary = false;
  uint32_t loops = 1;  // 0: without end
};

// Reads the arguments into settings and the next-open settings; returns an exit code, or -1 to
// run.
int ParseRun(const std::vector<std::string>& arguments, RunSettings* run) {
  const struct {
    const char* name;
    uint32_t flag;
  } switches[] = {{"--preload", MOVIE_PRELOAD},
                  {"--no-read-thread", MOVIE_NO_READ_THREAD},
                  {"--never-skip", MOVIE_NEVER_SKIP}};
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool matched = false;
    for (const auto& s : switches) {
      if (argument == s.name) {
        run->flags |= s.flag;
        matched = true;
      }
    }
    if (matched) continue;
    if (argument == "--fast") {
      SetNextRate(0, 0);
      run->flags |= MOVIE_RATE_OVERRIDE;
    } else if (argument == "--summary") {
      run->summary = true;
    } else if (argument == "--track-id" || argument == "--loop" || argument == "--read-speed" ||
               argument == "--buffer") {
      uint32_t value = 0;
      if (i + 1 == arguments.size() || !ParseDecimal(arguments[i + 1], 0x7FFFFFFF, &value)) {
        return UsageError(kRunCommand, argument + " needs a number");
      }
      ++i;
      if (argument == "--track-id") {
        SetNextTracks(1, &value);
        run->flags |= MOVIE_TRACK_LIST;
      } else if (argument == "--loop") {
        run->loops = value;
      } else if (argument == "--read-speed") {
        SetNextReadSpeed(static_cast<int32_t>(value));
        run->flags |= MOVIE_SIMULATED_SPEED;
      } else {
        SetNextReadBufferSize(static_cast<int32_t>(value));
        run->flags |= MOVIE_READ_BUFFER_SIZE;
      }
    } else if (run->path.empty() && !argument.empty() && argument[0] != '-') {
      run->path = argument;
    } else {
      return UsageError(kRunCommand, "unexpected argument '" + argument + "'");
    }
  }
  if (run->path.empty()) return UsageError(kRunCommand, "no file given");
  return -1;
}

// The player's cycle without a window: wait, decode, copy, work out the rectangles, advance.
void Play(Movie* movie, uint32_t loops) {
  platform::Clock& clock = *platform::GetPlatform().clock;
  std::vector<uint8_t> buffer(size_t{movie->width} * movie->height * 4);
  const auto pitch = static_cast<int32_t>(movie->width * 4);
  const uint64_t frames = uint64_t{movie->frameCount} * loops;
  for (uint64_t played = 0; loops == 0 || played < frames; ++played) {
    while (ShouldWait(movie)) clock.Sleep(1);
    DecodeFrame(movie);
    CopyFrameToBuffer(movie, buffer.data(), pitch, movie->height, 0, 0, kCopyFormat);
    ComputeChangedRects(movie, 0);
    AdvanceFrame(movie);
  }
}

int RunRun(const std::vector<std::string>& arguments) {
  RunSettings run;
  if (const int code = ParseRun(arguments, &run); code >= 0) return code;
  // The simulated device plays on the platform's clock: real time outside the tests.
  SelectSoundDriver(SimSoundDriverProvider, nullptr);
  Movie* movie = OpenMovie(run.path.c_str(), run.flags);
  if (movie == nullptr) {
    std::fprintf(stderr, "vexa run: %s: %s\n", run.path.c_str(), GetOpenError());
    return 1;
  }
  Play(movie, run.loops);
  if (run.summary) {
    PlaybackSummary summary;
    FillSummary(movie, &summary);
    std::fputs(FormatSummaryReport(summary, "None", {0, 0, 0}).c_str(), stdout);
  }
  CloseMovie(movie);
  return 0;
}

}  // namespace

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
    "Exit codes: 0 played, 1 the file cannot be opened, 2 usage.\n",
    RunRun};

}  // namespace vexa::tools
