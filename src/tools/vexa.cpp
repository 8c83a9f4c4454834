// vexa: inspects, decodes and encodes Vexa videos.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace vexa::tools {

namespace {

const Command* const kCommands[] = {&kInfoCommand, &kDecodeCommand, &kEncodeCommand,
                                    &kOptionsCommand, &kRunCommand, &kEmbedCommand};

void PrintOverview(FILE* out) {
  std::fprintf(out,
               "Usage: vexa COMMAND [ARGUMENTS...]\n"
               "Inspects, decodes and encodes Vexa videos (.vxa).\n\nCommands:\n");
  for (const Command* command : kCommands) {
    std::fprintf(out, "  %-10s %s\n", command->name, command->summary);
  }
  std::fprintf(out, "\nRun 'vexa COMMAND --help' for the arguments of one command.\n");
}

}  // namespace

int UsageError(const Command& command, const std::string& message) {
  std::fprintf(stderr, "vexa %s: %s\nRun 'vexa %s --help' for usage.\n", command.name,
               message.c_str(), command.name);
  return 2;
}

bool WantsHelp(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

}  // namespace vexa::tools

int main(int argc, char** argv) {
  using namespace vexa::tools;
  if (argc < 2) {
    PrintOverview(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    if (argc > 2) {
      for (const Command* command : kCommands) {
        if (argv[2] == std::string(command->name)) {
          std::fputs(command->help, stdout);
          return 0;
        }
      }
    }
    PrintOverview(stdout);
    return 0;
  }
  for (const Command* command : kCommands) {
    if (name == command->name) {
      const std::vector<std::string> arguments(argv + 2, argv + argc);
      // `vexa options` passes every argument on as the player would read it.
      if (command != &kOptionsCommand && WantsHelp(arguments)) {
        std::fputs(command->help, stdout);
        return 0;
      }
      return command->run(arguments);
    }
  }
  std::fprintf(stderr, "vexa: '%s' is not a command.\n\n", name.c_str());
  PrintOverview(stderr);
  return 2;
}
