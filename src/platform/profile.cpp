/*
 * Keeps settings in an INI file that is read from disk again on each call, so no state is held
 * between calls. Reading walks the lines and stops at the first match. Writing builds a new list
 * of lines, with unrelated lines kept in their order, and then replaces the whole file.
 */
#include "platform/profile.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vexa::platform {

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// "[name]" gives name; anything else gives false.
bool SectionName(const std::string& line, std::string* name) {
  const std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[') return false;
  // Text after the first "]" is ignored: "[main] x" names main.
  const size_t close = trimmed.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(trimmed.substr(1, close - 1));
  return true;
}

// "key=value" gives key and the raw value.
bool KeyLine(const std::string& line, std::string* key, std::string* value) {
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == ';') return false;
  // The first "=" splits the line, so "a=b=c" gives key a and value b=c.
  const size_t equals = trimmed.find('=');
  if (equals == std::string::npos) return false;
  *key = Trim(trimmed.substr(0, equals));
  *value = Trim(trimmed.substr(equals + 1));
  return true;
}

std::vector<std::string> ReadLines() {
  std::vector<std::string> lines;
  std::ifstream in(ProfilePath());
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

uint32_t CopyOut(const std::string& value, char* out, uint32_t size) {
  // Without this, size - 1 would wrap round to a huge count and the copy would overrun out.
  if (size == 0) return 0;
  // With size 4, "hello" is cut to "hel" and 3 is returned.
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(value.size(), size - 1));
  std::memcpy(out, value.data(), count);
  out[count] = '\0';
  return count;
}

}  // namespace

// An empty variable counts as unset; with neither set, the path is relative to the working
// directory.
std::string ProfilePath() {
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config) {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/vexa/win.ini";
}

uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size) {
  bool inSection = false;
  for (const std::string& line : ReadLines()) {
    std::string name, lineKey, value;
    if (SectionName(line, &name)) {
      inSection = SameName(name, section);
    } else if (inSection && KeyLine(line, &lineKey, &value) && SameName(lineKey, key)) {
      // KeyLine has already trimmed the value, so blanks inside the quotes survive. A lone quote
      // character is too short to be a pair and stays.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return CopyOut(value, out, size);
    }
  }
  return CopyOut(Trim(defaultValue ? defaultValue : ""), out, size);
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
  std::vector<std::string> lines = ReadLines();
  std::vector<std::string> result;
  bool inSection = false, sectionSeen = false, written = false;
  // Adds the new line at most once; with a null value it adds nothing, which is how a key is
  // removed.
  auto addKey = [&] {
    if (!written && key != nullptr && value != nullptr) {
      result.push_back(std::string(key) + "=" + value);
    }
    written = true;
  };
  for (const std::string& line : lines) {
    std::string name, lineKey, lineValue;
    if (SectionName(line, &name)) {
      // The section ended without the key, so it goes in before the next header: y=2 written to a
      // in "[a] x=1 [b]" gives "[a] x=1 y=2 [b]".
      if (inSection) addKey();
      inSection = SameName(name, section);
      sectionSeen |= inSection;
      if (inSection && key == nullptr) continue;
    } else if (inSection) {
      if (key == nullptr) continue;
      if (KeyLine(line, &lineKey, &lineValue) && SameName(lineKey, key)) {
        // The first match is replaced in place; later duplicates are dropped, as addKey then adds
        // nothing.
        addKey();
        continue;
      }
    }
    result.push_back(line);
  }
  // The section may run to the end of the file, where no header follows to trigger the addition.
  if (inSection) addKey();
  if (!sectionSeen && key != nullptr && value != nullptr) {
    result.push_back(std::string("[") + section + "]");
    addKey();
  }

  // Written beside the old file and moved over it, so a failed write leaves the old one whole.
  const std::filesystem::path path = ProfilePath();
  std::error_code error;
  // A failure here is not tested, because opening the file below then fails too and the flush
  // reports it.
  std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const std::string& line : result) out << line << '\n';
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temporary, path, error);
  return !error;
}

}  // namespace vexa::platform
