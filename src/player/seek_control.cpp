/*
 * Turns key presses into absolute frame numbers and seeks to them. Both entry points return early
 * when their controls are disabled, then read the current frame from MoviePosition and work out a
 * target. MoveTo clamps that target to the video, drops a move that would go nowhere and otherwise
 * seeks.
 */
#include "player/seek_control.h"

#include <algorithm>

#include "engine/frame_cycle.h"
#include "engine/movie_seek.h"
#include "platform/window_messages.h"

namespace vexa {

namespace {

constexpr uint32_t kStepControls = 1, kSkipControls = 2;

// Frames in that many seconds of the video's own time, at least one.
uint32_t FramesIn(const Movie& movie, uint32_t seconds) {
  // Half the denominator is added to round to the nearest frame: 5 seconds at 30000/1001 give
  // (150000 + 500) / 1001 = 150.
  const uint64_t frames =
      (uint64_t{seconds} * movie.fileRateNumerator + movie.fileRateDenominator / 2) /
      movie.fileRateDenominator;
  return frames == 0 ? 1 : static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX));
}

// The target is signed and 64 bits wide, so one outside the video arrives intact: Page Up at frame
// 40 of a 25 fps video asks for 40 - 750 = -710 and lands on frame 1.
void MoveTo(Movie* movie, int64_t target, bool userPaused) {
  const int64_t last = movie->frameCount;
  const auto frame = static_cast<uint32_t>(target < 1 ? 1 : target > last ? last : target);
  if (frame == MoviePosition(movie)) return;
  SeekMovie(movie, frame);
  // As Enter does: the next idle step shows the frame and pauses again.
  if (userPaused) PauseMovie(movie, 0);
}

}  // namespace

void OnSeekKey(Movie* movie, uintptr_t virtualKey, uint32_t disabledControls, bool userPaused) {
  if (movie == nullptr || (disabledControls & (kStepControls | kSkipControls)) != 0) return;
  const int64_t position = MoviePosition(movie);
  int64_t seconds = 0;
  switch (virtualKey) {
    case platform::kVkLeft:
      seconds = -5;
      break;
    case platform::kVkRight:
      seconds = 5;
      break;
    case platform::kVkPageUp:
      seconds = -30;
      break;
    case platform::kVkPageDown:
      seconds = 30;
      break;
    case platform::kVkHome:
      MoveTo(movie, 1, userPaused);
      return;
    default:
      return;
  }
  const int64_t frames = FramesIn(*movie, static_cast<uint32_t>(seconds < 0 ? -seconds : seconds));
  MoveTo(movie, position + (seconds < 0 ? -frames : frames), userPaused);
}

void OnStepBackKey(Movie* movie, uint32_t disabledControls, bool userPaused) {
  if (movie == nullptr || !userPaused || (disabledControls & kStepControls) != 0) return;
  MoveTo(movie, int64_t{MoviePosition(movie)} - 1, userPaused);
}

}  // namespace vexa
