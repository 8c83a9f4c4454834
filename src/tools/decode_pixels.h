// vexa decode with --pixels or --png: every frame converted as the player converts it.
#pragma once

#include <string>
#include <vector>

namespace vexa::tools {

// Whether the decode arguments ask for converted pixels.
bool WantsPixels(const std::vector<std::string>& arguments);
// Runs the decode command's pixel form; returns its exit code.
int RunPixelDecode(const std::vector<std::string>& arguments);

}  // namespace vexa::tools
