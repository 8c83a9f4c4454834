// Opening a file for reading from start to end, as the system likes it said: not inherited by
// programs this one starts, in binary mode where the system has a text mode, read in sequence.
#pragma once

namespace vexa::platform {

// A file descriptor, or -1.
int OpenFileForReading(const char* path);

}  // namespace vexa::platform
