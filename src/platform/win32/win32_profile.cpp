// The profile is the system's WIN.INI.
#include "platform/profile.h"
#include "platform/win32/win32_api.h"

namespace vexa::platform {

std::string ProfilePath() {
  char folder[MAX_PATH + 1];
  const UINT length = GetWindowsDirectoryA(folder, sizeof(folder));
  // When the buffer is too small the result is the size needed, not a length written, so the
  // contents are not used and the bare file name is returned.
  if (length == 0 || length >= sizeof(folder)) return "win.ini";
  return std::string(folder, length) + "\\win.ini";
}

uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size) {
  // With no room even for a terminator, out is not touched.
  if (size == 0) return 0;
  return GetProfileStringA(section, key, defaultValue, out, size);
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
  return WriteProfileStringA(section, key, value) != 0;
}

}  // namespace vexa::platform
