/*
 * Builds the maker's addresses from profile settings, with built-in defaults behind them. Setting
 * reads a key and keeps its value only if IsWebAddress accepts it; the two link functions then
 * append the program's version.
 */
#include "player/maker_site.h"

#include "platform/profile.h"

namespace vexa {

namespace {

constexpr char kDefaultSite[] = "http://www.tarn-video.example";
constexpr char kDefaultHome[] = "http://www.tarn-video.example/vexa/";

bool IsWebAddress(const std::string& text) {
  // start is the length of the scheme, or 0 when the text begins with neither; a scheme with
  // nothing after it is refused too.
  const size_t start = text.rfind("http://", 0) == 0 ? 7 : text.rfind("https://", 0) == 0 ? 8 : 0;
  if (start == 0 || text.size() == start) return false;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"' || c == '\'') return false;
  }
  return true;
}

std::string Setting(const char* key, const char* fallback) {
  char value[512];
  platform::GetProfileString(kProfileSection, key, fallback, value, sizeof(value));
  return IsWebAddress(value) ? value : fallback;
}

}  // namespace

std::string MakerSiteAddress() {
  return Setting("VexaSiteAddress", kDefaultSite);
}

std::string MakerHomePage() {
  return Setting("VexaHomePage", kDefaultHome);
}

std::string VersionPageAddress() {
  return MakerSiteAddress() + "/scripts/vexaver.asp?ver=" + kVersionText;
}

std::string HomePageLink() {
  return MakerHomePage() + "?from=vexaplay&ver=" + kVersionText;
}

}  // namespace vexa
