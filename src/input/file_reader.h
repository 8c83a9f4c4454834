// The file reader: an input that reads a video from a file, with a read-ahead ring filled in
// kReadStep steps, and an optional simulation of a slower device.
#pragma once

#include <cstdint>

#include "input/input_service.h"

namespace vexa {

// Resets the service and opens source as its file: a file name, or with MOVIE_SOURCE_HANDLE in
// flags a pointer to an open POSIX file descriptor whose current position is the video's first
// byte. Such a descriptor stays the caller's: it is never closed, and every seek adds that
// position. Fills in the six operations and returns 1, or 0 when the file cannot be opened (or
// the descriptor cannot seek).
int OpenFileReader(InputService* service, const void* source, uint32_t flags);

}  // namespace vexa
