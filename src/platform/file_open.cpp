/*
 * Opens read-only; outside Windows it also hints sequential reading, and a failed hint does not
 * fail the open.
 */
#include "platform/file_open.h"

#include <fcntl.h>

namespace vexa::platform {

int OpenFileForReading(const char* path) {
#ifdef _WIN32
  return ::open(path, O_RDONLY | O_BINARY | O_NOINHERIT);
#else
  const int handle = ::open(path, O_RDONLY | O_CLOEXEC);
  if (handle >= 0) ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  return handle;
#endif
}

}  // namespace vexa::platform
