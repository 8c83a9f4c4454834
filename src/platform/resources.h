// What the program image carries: its built-in command line and its own file name.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::platform {

// The built-in command line is a block of this many characters in the program image: the
// command line, then "~" up to the end. A copy of the program gets its own by patching the
// block, which follows the marker below. On Windows the block is the program's string resource 1
// and the marker its string 0, both in the string table's UTF-16.
inline constexpr uint32_t kBuiltinCommandLineChars = 512;
inline constexpr char kBuiltinCommandLineMarker[] = "VexaBuiltinCommandLine:";

// Copies string resource 1 (the block above) into out, cut to size - 1 characters, and
// returns the count copied.
uint32_t LoadBuiltinCommandLine(char* out, uint32_t size);

// Absolute path of the running program's file; empty when it cannot be found.
std::string ProgramFileName();

}  // namespace vexa::platform
