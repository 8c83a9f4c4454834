#include "player/name_forms.h"

#include <filesystem>
#include <system_error>

#include "player/argv.h"

namespace vexa {

namespace {

uint64_t LeadingDecimal(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool HasExtension(const std::string& name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return true;
    if (name[i] == ':' || name[i] == '\\') return false;
  }
  return false;
}

}  // namespace

MovieSource ResolveName(const std::string& name) {
  if (!name.empty() && name[0] == ':') {
    return {MovieSource::Kind::kSelf, "", LeadingDecimal(name.substr(1))};
  }
  if (const size_t bar = name.find('|'); bar != std::string::npos) {
    return {MovieSource::Kind::kInsideFile, PathFromName(name.substr(0, bar)),
            LeadingDecimal(name.substr(bar + 1))};
  }
  std::string path = PathFromName(name);
  // A file that a desktop recognised by its content may have no extension: it is opened as it
  // is named when only it exists, without ".vxa".
  if (!HasExtension(name)) {
    std::error_code error;
    const bool onlyBare = !std::filesystem::exists(path + ".vxa", error) &&
                          std::filesystem::is_regular_file(path, error);
    if (!onlyBare) path += ".vxa";
  }
  return {MovieSource::Kind::kFile, path, 0};
}

}  // namespace vexa
