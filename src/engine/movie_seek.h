// Exact seeking: positioning a movie at any frame so that its next decode shows exactly the
// picture a decode from the start would, with the sound restarted in step with it.
#pragma once

#include <cstdint>

#include "engine/movie.h"

namespace vexa {

// Loads frame n (1-based, clamped to the movie's frames) as the next frame to decode. The
// pictures of the frames from the key frame before it (or from the frame on hand, when no key
// frame lies between) are decoded without being shown; the played tracks restart with the sound
// that lies ahead of frame n in the file, and the frame clock makes frame n due at once. The
// next decode marks the whole picture changed. Returns the frame loaded, or 0 for a null or
// halted movie.
uint32_t SeekMovie(Movie* movie, uint32_t n);

// The frame a user sees: the one a seek loaded until it is decoded, else the last one decoded
// (frame 1 before any decode).
uint32_t MoviePosition(const Movie* movie);

}  // namespace vexa
