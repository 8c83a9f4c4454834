// Moves the current decoded picture of a movie into a destination pixel buffer.
#pragma once

#include <cstdint>

#include "convert/convert_driver.h"
#include "engine/movie.h"

namespace vexa {

// destination addresses the buffer's first row in memory; pitch is the signed distance from one
// row to the next below it (negative for a bottom-up buffer); (x, y) is where the picture's
// top-left pixel goes. Returns 1 when the copy was skipped for lateness, or was late and made
// anyway because skips are forbidden; 0 otherwise. Nothing is written outside the
// destinationHeight rows of |pitch| bytes. For one thread: the conversion's state is
// process-wide (see SelectRoutines).
int CopyFrameToBuffer(Movie* movie, uint8_t* destination, int32_t pitch, uint32_t destinationHeight,
                      uint32_t x, uint32_t y, uint32_t flags);

// The same for a rectangle of the picture in output coordinates, placed at (x, y).
int CopyFrameRectToBuffer(Movie* movie, uint8_t* destination, int32_t pitch,
                          uint32_t destinationHeight, uint32_t x, uint32_t y, uint32_t flags,
                          const SourceRect& outputRect);

enum class Lateness { kOnTime, kLateCopied, kSkipped };

// Decides whether a copy may be skipped because playback is late, counting skips in a row;
// clockFactor is the 16.16 frame-clock factor of the first sound track.
Lateness CheckLateness(Movie& movie, uint32_t flags, uint32_t clockFactor);

}  // namespace vexa
