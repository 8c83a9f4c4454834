// The player's manual page documents every key of the list that the player shows on "?".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/overlay.h"

namespace vexa {
namespace {

// The tags of the page's KEYS section: the ".B" line after each ".TP", without the macro,
// quotes or zero-width escapes.
std::vector<std::string> KeyTags(std::istream& page) {
  std::vector<std::string> tags;
  std::string line;
  bool inKeys = false, tagNext = false;
  while (std::getline(page, line)) {
    if (line.rfind(".SH ", 0) == 0) inKeys = line == ".SH KEYS";
    if (!inKeys) continue;
    if (tagNext && line.rfind(".B ", 0) == 0) {
      std::string tag = line.substr(3);
      for (size_t at; (at = tag.find("\\&")) != std::string::npos;) tag.erase(at, 2);
      tag.erase(std::remove(tag.begin(), tag.end(), '"'), tag.end());
      tags.push_back(tag);
    }
    tagNext = line == ".TP";
  }
  return tags;
}

TEST(ManualPage, DocumentsEveryKeyOfTheKeyList) {
  // The page lies in doc/ of the source tree that this file is in.
  const std::filesystem::path page =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "doc" /
      "vexaplay.1";
  std::ifstream file(page);
  ASSERT_TRUE(file) << page;
  const std::vector<std::string> tags = KeyTags(file);
  ASSERT_FALSE(tags.empty()) << page << " has no KEYS section";
  const std::vector<std::string>& list = HelpLines();
  for (size_t i = 1; i < list.size(); ++i) {  // line 0 is the heading
    const std::string key = list[i].substr(0, list[i].find("  "));
    EXPECT_NE(std::find(tags.begin(), tags.end(), key), tags.end())
        << "vexaplay.1 does not document the key \"" << key << "\"";
  }
}

}  // namespace
}  // namespace vexa
