// The user's legacy profile: an INI file vexa/win.ini under $XDG_CONFIG_HOME (default
// ~/.config), read and written like the old per-user WIN.INI.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::platform {

std::string ProfilePath();

// Copies the value of key in section (names compared without regard to case; the value trimmed
// of surrounding blanks and of one pair of matching quotes), or defaultValue when there is none,
// into out, cut to size - 1 characters. Returns the count of characters copied.
uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size);

// Sets key in section to value, adding the section or key where missing. A null value removes
// the key and a null key the whole section. Returns false when the file cannot be written.
bool WriteProfileString(const char* section, const char* key, const char* value);

}  // namespace vexa::platform
