// The program's string resource 1 and its own file name, from the system.
#include "platform/resources.h"
#include "platform/win32/win32_api.h"

namespace vexa::platform {

uint32_t LoadBuiltinCommandLine(char* out, uint32_t size) {
  if (size == 0) return 0;
  const int count = LoadStringA(GetModuleHandleA(nullptr), 1, out, static_cast<int>(size));
  if (count <= 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<uint32_t>(count);
}

std::string ProgramFileName() {
  char path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  if (length == 0 || length >= sizeof(path)) return {};
  return std::string(path, length);
}

}  // namespace vexa::platform
