/*
 * Turns digits into a number, testing the bound after each one so that the 64-bit sum cannot
 * overflow on long input.
 */
#include "tools/decimal.h"

namespace vexa::tools {

bool ParseDecimal(const std::string& text, uint32_t most, uint32_t* value) {
  if (text.empty()) return false;
  uint64_t parsed = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + static_cast<uint64_t>(c - '0');
    if (parsed > most) return false;
  }
  *value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace vexa::tools
