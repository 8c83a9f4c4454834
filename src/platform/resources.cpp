#include "platform/resources.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace vexa::platform {

namespace {

struct BuiltinBlock {
  char marker[sizeof(kBuiltinCommandLineMarker)];
  char text[kBuiltinCommandLineChars + 1];
};

// Read through a volatile view so that the compiler never folds the stored text into the code:
// a patched copy of the program must see its own block.
[[gnu::used]] const volatile BuiltinBlock builtinBlock = {
    "VexaBuiltinCommandLine:",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"};

static_assert(sizeof(builtinBlock.text) == kBuiltinCommandLineChars + 1);

}  // namespace

uint32_t LoadBuiltinCommandLine(char* out, uint32_t size) {
  if (size == 0) return 0;
  uint32_t count = 0;
  while (count + 1 < size && count < kBuiltinCommandLineChars && builtinBlock.text[count] != '\0') {
    out[count] = builtinBlock.text[count];
    ++count;
  }
  out[count] = '\0';
  return count;
}

std::string ProgramFileName() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace vexa::platform
