// Moving an open movie through its frames on the frame clock: waiting, decoding, advancing,
// jumping to a frame and pausing.
#pragma once

#include <cstdint>

#include "engine/movie.h"

namespace vexa {

// Non-zero while the caller should wait for the next frame; reads ahead meanwhile.
int ShouldWait(Movie* movie);
// Decodes the loaded frame once; returns 1 when the movie is halted by a short read, else 0.
int DecodeFrame(Movie* movie);
// Loads the next frame, wrapping to frame 1 after the last.
void AdvanceFrame(Movie* movie);
// Loads frame n (1-based; 0 counts as 1, beyond the last counts as the last).
void GotoFrame(Movie* movie, uint32_t n);
// Points framePacket at frame idx (from 0) without moving currentFrame; a read that comes short
// sets the input's failed flag.
void LoadFramePacket(Movie* movie, uint32_t idx);
// Decodes the video packet of frame idx (from 0) into the spare picture, which becomes the
// newest; false when the packet is damaged.
bool DecodePicture(Movie* movie, uint32_t idx, const TrackPacket& video);
// Any non-zero value pauses; returns the paused state.
uint32_t PauseMovie(Movie* movie, uint32_t value);

// Adds the time since the last decode to blitTime and measures the frame that took it.
void AccountPendingTime(Movie* movie);
// One read-ahead step on the caller's thread when the reading lock is free; false when it was not.
bool ReadWhileIdle(Movie* movie);
// Whether the movie reads its frames through the input's ring.
inline bool IsStreaming(const Movie& movie) {
  return movie.memoryData == nullptr && movie.input.backgroundStep != nullptr;
}

}  // namespace vexa
