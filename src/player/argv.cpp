/*
 * Turns the program's arguments into one command line, with switches passed as they are and file
 * names quoted. Names get backslashes so that they cannot be read as switches; PathFromName turns
 * the slashes back.
 */
#include "player/argv.h"

#include <algorithm>
#include <cctype>

namespace vexa {

namespace {

bool IsLetter(char c) {
  // isalpha is undefined for negative values, which a plain char can have.
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsArgumentChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ';';
}

}  // namespace

// One or more of "/-X", or "/X" (X a letter, "#" or "!") with digits, "-", "." and ";" after
// it, and optionally a final "/-".
bool IsSwitchArgument(const std::string& argument) {
  // "/S2/-" passes: "/S2" counts as one switch and the "/-" ends it. "/home" fails at the "o", so
  // it is taken as a file name, and "/-" alone fails for lack of a switch.
  size_t at = 0, switches = 0;
  while (at < argument.size()) {
    if (argument[at] != '/' || at + 1 == argument.size()) return false;
    const char c = argument[at + 1];
    if (c == '-') {
      if (at + 2 == argument.size()) return switches > 0;
      if (!IsLetter(argument[at + 2])) return false;
      at += 3;
    } else if (IsLetter(c) || c == '#' || c == '!') {
      at += 2;
      while (at < argument.size() && IsArgumentChar(argument[at])) ++at;
    } else {
      return false;
    }
    ++switches;
  }
  return switches > 0;
}

bool BuildProcessCommandLine(const std::vector<std::string>& arguments, std::string* text,
                             std::string* error) {
  text->clear();
  bool namesOnly = false;
  for (const std::string& argument : arguments) {
    std::string piece;
    if (!namesOnly && argument == "--") {
      // Only the first "--" is dropped; a later one is a name.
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
      // songs/a becomes "songs\a", quotes included.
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
