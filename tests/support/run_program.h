// Runs one of our programs as a child process and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace vexa::testing {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs program with arguments and extra environment entries ("NAME=value") on top of this
// process's environment; VEXA_PLATFORM=sim unless the entries say otherwise.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});

inline ProgramResult RunVexa(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment = {}) {
  return RunProgram(VEXA_TOOL_PATH, arguments, environment);
}
inline ProgramResult RunVexaplay(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment = {}) {
  return RunProgram(VEXAPLAY_PATH, arguments, environment);
}

}  // namespace vexa::testing
