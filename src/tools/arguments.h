// The one reader of `vexa` command lines, in the manner of getopt_long: "--name value" and
// "--name=value", "-x value" and "-xvalue", "--" before operands that start with "-", and "-" as
// an operand (standard input or output).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vexa::tools {

struct Command;

// One option of a command.
struct OptionSpec {
  int id;
  const char* name;   // the long form without "--"
  char letter;        // the short form, or 0
  const char* value;  // what the value is, for "--name needs a file name"; null for a switch
};

struct GivenOption {
  const OptionSpec* spec;
  std::string value;
  int id() const { return spec->id; }
  // "--name", for messages.
  std::string Name() const { return std::string("--") + spec->name; }
};

struct Arguments {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
};

// Options that several commands share: --start, --frames (see frame_range.h) and -q/--quiet.
enum SharedOption : int { kStartOption = 1000, kFramesOption, kQuietOption };

#define VEXA_SHARED_OPTIONS                                                        \
  {kStartOption, "start", 0, "a frame number"},                                    \
      {kFramesOption, "frames", 0, "a number of frames"}, {kQuietOption, "quiet", 'q', nullptr}

// How the reader treats operands.
enum class OperandOrder {
  kAnywhere,        // options and operands mix
  kFirstEndsOptions  // everything from the first operand on is an operand
};

// Reads arguments by table; "--help" and "-h" print the command's help. Returns -1 when the
// command should run, else its exit code: 0 after the help, 1 when the help cannot be written,
// 2 after a usage error.
int ReadArguments(const Command& command, const std::vector<std::string>& arguments,
                  std::span<const OptionSpec> table, Arguments* out,
                  OperandOrder order = OperandOrder::kAnywhere);

// Prints text on standard output; false (with the reason on standard error) when it cannot be
// written.
bool PrintOutput(const std::string& text);

}  // namespace vexa::tools
