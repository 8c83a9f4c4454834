// A message box written as text on standard output, for runs without a display.
#pragma once

#include <cstdint>

namespace vexa::platform {

// Prints the caption, a blank line and the text; returns the answer a closed box gives
// (no for a yes/no question, OK otherwise).
int PrintMessageBox(const char* caption, const char* text, uint32_t style);

}  // namespace vexa::platform
