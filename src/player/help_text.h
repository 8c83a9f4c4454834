// The player's help text, shown for an empty or malformed command line.
#pragma once

namespace vexa {

inline constexpr char kHelpCaption[] = "Vexa Video Player Help";
extern const char kHelpText[];

}  // namespace vexa
