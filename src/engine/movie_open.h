// Opening a video as a Movie and closing it again.
#pragma once

#include <cstdint>

#include "engine/movie.h"

namespace vexa {

// source: a file name; with MOVIE_SOURCE_HANDLE a pointer to an open POSIX file descriptor
// positioned at the video's first byte (it stays the caller's); with MOVIE_SOURCE_MEMORY a
// complete video image in memory (it stays the caller's, and must hold the sizeField + 8 bytes
// its header gives). Returns null with the reason in GetOpenError on failure.
Movie* OpenMovie(const void* source, uint32_t flags);
// Null is ignored.
void CloseMovie(Movie* movie);

// The output size OpenMovie gives a movie with this header opened with flags: the picture after
// the display option, which may not fit 32 bits.
struct MovieOutputSize {
  uint64_t width, height;
};
MovieOutputSize OutputSizeOf(const MovieHeader& header, uint32_t flags);

// The engine's two service threads, shared by every open movie; null when none is open that
// needs them.
ServiceThread* EngineReadingThread();
ServiceThread* EngineSoundThread();

}  // namespace vexa
