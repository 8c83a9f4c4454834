// How the player's arguments become its one command-line text, and back into paths.
//
// An argument made only of switches ("/L3", "/l/s", "/F25;2", "/-L") is passed as it is. Any
// other argument is a file name: it is quoted and every "/" in it written as "\", so that the
// switch reader never sees a path separator as a switch; PathFromName maps it back. After "--"
// every argument is a file name. "--help" and "-h" ask for the help text.
#pragma once

#include <string>
#include <vector>

namespace vexa {

// Joins the arguments with single spaces; false with a message for a name that cannot be passed
// (one containing a double quote).
bool BuildProcessCommandLine(const std::vector<std::string>& arguments, std::string* text,
                             std::string* error);

bool IsSwitchArgument(const std::string& argument);

// A name as the reader gives it back, with "\" turned into "/" again.
std::string PathFromName(const std::string& name);

}  // namespace vexa
