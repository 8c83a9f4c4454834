// vexa: inspects, decodes and encodes Vexa videos.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "player/version.h"
#include "tools/arguments.h"
#include "tools/commands.h"

namespace vexa::tools {

namespace {

const Command* const kCommands[] = {&kInfoCommand,    &kDecodeCommand, &kEncodeCommand,
                                    &kOptionsCommand, &kRunCommand,    &kEmbedCommand};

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
    if (name != command->name) continue;
    // The commands' own buffers follow a file's numbers; running out of memory for them is a
    // failure like any other.
    try {
      return command->run(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "vexa %s: Out of memory.\n", command->name);
      return 1;
    }
  }
  std::fprintf(stderr, "vexa: '%s' is not a command.\n\n%s", name.c_str(), Overview().c_str());
  return 2;
}

}  // namespace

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
