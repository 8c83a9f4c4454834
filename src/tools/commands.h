// The commands of the vexa tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

struct Command {
  const char* name;
  const char* summary;  // one line for the command list
  const char* help;     // the whole text of `vexa NAME --help`
  // Takes the arguments after the command's name; returns the exit code.
  int (*run)(const std::vector<std::string>& arguments);
};

extern const Command kDecodeCommand;
extern const Command kEmbedCommand;
extern const Command kEncodeCommand;
extern const Command kInfoCommand;
extern const Command kOptionsCommand;
extern const Command kRunCommand;

// Exit code 2 and the usage hint for arguments a command cannot take.
int UsageError(const Command& command, const std::string& message);

}  // namespace vexa::tools
