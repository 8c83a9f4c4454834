// The player's version and the date it was built.
#pragma once

#include <string>

namespace vexa {

inline constexpr char kVersionText[] = "1.5g";

// The build's date as YYYY-MM-DD.
std::string BuildDate();

}  // namespace vexa
