// Whole decimal numbers on a command line.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::tools {

// Digits only, at most most; false otherwise.
bool ParseDecimal(const std::string& text, uint32_t most, uint32_t* value);

}  // namespace vexa::tools
