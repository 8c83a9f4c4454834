// A message box written as text on standard output, for runs without a display.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::platform {

// Prints the caption, a blank line and the text; returns the answer a closed box gives
// (no for a yes/no question, OK otherwise).
int PrintMessageBox(const char* caption, const char* text, uint32_t style);

// The text with each tab turned into the spaces up to the next stop (every eight columns), as a
// message box lays tabbed text out, for boxes that would draw a tab as a glyph.
std::string ExpandTabs(const char* text);

}  // namespace vexa::platform
