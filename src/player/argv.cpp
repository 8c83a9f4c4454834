#include "player/argv.h"

#include <algorithm>
#include <regex>

namespace vexa {

bool IsSwitchArgument(const std::string& argument) {
  static const std::regex kSwitchRun(R"(((/-[A-Za-z])|(/[A-Za-z#!][-0-9.;]*))+(/-)?)");
  return std::regex_match(argument, kSwitchRun);
}

bool BuildProcessCommandLine(const std::vector<std::string>& arguments, std::string* text,
                             std::string* error) {
  text->clear();
  bool namesOnly = false;
  for (const std::string& argument : arguments) {
    std::string piece;
    if (!namesOnly && argument == "--") {
      namesOnly = true;
      continue;
    }
    if (!namesOnly && (argument == "--help" || argument == "-h")) {
      piece = "/?";
    } else if (!namesOnly && IsSwitchArgument(argument)) {
      piece = argument;
    } else if (argument.empty()) {
      continue;
    } else if (argument.find('"') != std::string::npos) {
      *error = "File names containing a double quote cannot be played: " + argument;
      return false;
    } else {
      piece = "\"" + argument + "\"";
      std::replace(piece.begin(), piece.end(), '/', '\\');
    }
    if (!text->empty()) *text += ' ';
    *text += piece;
  }
  return true;
}

std::string PathFromName(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace vexa
