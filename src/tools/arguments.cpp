/*
 * Turns a command line into options and operands using the command's option table. ReadArguments
 * walks the arguments and gives those that start with "-" to ReadOption, which may also consume
 * the next argument as a value. Problems come back as message text, empty for none, and are
 * reported only after the walk, when it is known whether help was asked for. The result is an exit
 * code, or -1 to run the command.
 */
#include "tools/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"

namespace vexa::tools {

namespace {

const OptionSpec* FindLong(std::span<const OptionSpec> table, const std::string& name) {
  for (const OptionSpec& spec : table) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindLetter(std::span<const OptionSpec> table, char letter) {
  for (const OptionSpec& spec : table) {
    // A letter of 0 marks an option without a short form and must not match.
    if (spec.letter != 0 && spec.letter == letter) return &spec;
  }
  return nullptr;
}

// Reads one argument that starts with "-" at arguments[*i]; empty or the usage message.
std::string ReadOption(const std::vector<std::string>& arguments, size_t* i,
                       std::span<const OptionSpec> table, Arguments* out, bool* help) {
  const std::string& argument = arguments[*i];
  const OptionSpec* spec = nullptr;
  std::string value;
  bool valueAttached = false;
  if (argument.rfind("--", 0) == 0) {
    const size_t equals = argument.find('=');
    // For "--start=5" the "=" is at 7, so 5 characters from position 2 give "start". Without "="
    // the count is npos and takes the rest.
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    if (name == "help" && equals == std::string::npos) {
      *help = true;
      return {};
    }
    spec = FindLong(table, name);
    if (spec == nullptr) return "unknown option --" + name;
    if (equals != std::string::npos) {
      if (spec->value == nullptr) return "--" + name + " takes no value";
      value = argument.substr(equals + 1);
      // Recorded apart from the text, so that "--name=" counts as an empty value and does not
      // swallow the next argument.
      valueAttached = true;
    }
  } else {
    if (argument == "-h") {
      *help = true;
      return {};
    }
    // The caller passes only arguments of two characters or more, so the letter exists.
    spec = FindLetter(table, argument[1]);
    if (spec == nullptr) return "unknown option " + argument;
    if (argument.size() > 2) {
      // Switches cannot be grouped: anything after a switch's letter makes the whole argument
      // unknown.
      if (spec->value == nullptr) return "unknown option " + argument;
      value = argument.substr(2);
      valueAttached = true;
    }
  }
  if (spec->value != nullptr && !valueAttached) {
    if (*i + 1 == arguments.size()) {
      return std::string(spec->letter != 0 && argument[1] != '-' ? argument
                                                                 : "--" + std::string(spec->name)) +
             " needs " + spec->value;
    }
    // Moves the caller's index too, so the value is not read again as an argument. It is taken
    // even when it starts with "-", as in "--start -5".
    value = arguments[++*i];
  }
  // Keeps a pointer into the table, which must therefore outlive the Arguments.
  out->options.push_back({spec, value});
  return {};
}

}  // namespace

int ReadArguments(const Command& command, const std::vector<std::string>& arguments,
                  std::span<const OptionSpec> table, Arguments* out, OperandOrder order) {
  *out = Arguments{};
  bool help = false;
  std::string error;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      out->operands.insert(out->operands.end(), arguments.begin() + static_cast<long>(i) + 1,
                           arguments.end());
      break;
    }
    // A lone "-" and an empty argument are both operands.
    if (argument.size() < 2 || argument[0] != '-') {
      if (order == OperandOrder::kFirstEndsOptions) {
        // This operand and all that follow are copied unread, so options among them are left for
        // whoever takes the operands.
        out->operands.insert(out->operands.end(), arguments.begin() + static_cast<long>(i),
                             arguments.end());
        break;
      }
      out->operands.push_back(argument);
      continue;
    }
    // The first mistake is the one reported, but a request for help anywhere still wins.
    const std::string message = ReadOption(arguments, &i, table, out, &help);
    if (error.empty()) error = message;
  }
  if (help) return PrintOutput(command.help) ? 0 : 1;
  if (!error.empty()) return UsageError(command, error);
  return -1;
}

bool PrintOutput(const std::string& text) {
  // Output is buffered, so a write error may show only at the flush; both must succeed.
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return true;
  }
  std::fprintf(stderr, "vexa: cannot write to standard output (%s)\n", std::strerror(errno));
  return false;
}

int UsageError(const Command& command, const std::string& message) {
  std::fprintf(stderr, "vexa %s: %s\nRun 'vexa %s --help' for usage.\n", command.name,
               message.c_str(), command.name);
  return 2;
}

}  // namespace vexa::tools
