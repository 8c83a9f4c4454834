// vexa: inspects, decodes and encodes Vexa videos.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/version.h"
#include "tools/arguments.h"
#include "tools/commands.h"

namespace vexa::tools {

namespace {

const Command* const kCommands[] = {&kInfoCommand, &kDecodeCommand, &kEncodeCommand,
                                    &kOptionsCommand, &kRunCommand, &kEmbedCommand};

std::string Overview() {
  std::string text =
      "Usage: vexa COMMAND [ARGUMENTS...]\n"
      "Inspects, decodes and encodes Vexa videos (.vxa).\n\nCommands:\n";
  for (const Command* command : kCommands) {
    char line[128];
    std::snprintf(line, sizeof(line), "  %-10s %s\n", command->name, command->summary);
    text += line;
  }
  return text + "\nRun 'vexa COMMAND --help' for the arguments of one command.\n";
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(Overview().c_str(), stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--version") {
    return PrintOutput("vexa " + std::string(kVersionText) + " (built " + BuildDate() + ")\n") ? 0
                                                                                              : 1;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    if (argc > 2) {
      for (const Command* command : kCommands) {
        if (argv[2] == std::string(command->name)) return PrintOutput(command->help) ? 0 : 1;
      }
    }
    return PrintOutput(Overview()) ? 0 : 1;
  }
  for (const Command* command : kCommands) {
    if (name == command->name) return command->run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "vexa: '%s' is not a command.\n\n%s", name.c_str(), Overview().c_str());
  return 2;
}

}  // namespace

int UsageError(const Command& command, const std::string& message) {
  std::fprintf(stderr, "vexa %s: %s\nRun 'vexa %s --help' for usage.\n", command.name,
               message.c_str(), command.name);
  return 2;
}

}  // namespace vexa::tools

int main(int argc, char** argv) {
  const int code = vexa::tools::Run(argc, argv);
  // Whatever a command printed must have reached its place; a command that failed has said why.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && code != 1) {
    std::fprintf(stderr, "vexa: cannot write to standard output (%s)\n", std::strerror(errno));
    return 1;
  }
  return code;
}
